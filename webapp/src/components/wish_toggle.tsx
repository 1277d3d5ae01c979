// Wishes a sold-out departure (or takes the wish back): the service watches it and
// reports when it becomes free. The pressed state shows as a filled star and a word.
import { api_post } from '../lib/api';
import { announce } from '../lib/announce';
import { display_clock } from '../lib/format';
import { use_action } from '../lib/use_action';
import type { Sailing, WatchToggleResult } from '../lib/types';
import { InlineError } from './inline_error';

interface Props {
  sailing: Sailing;
  wished: boolean;
  interval_minutes: number;
  on_changed: () => void;
}

const ACTION_TEXT: Record<WatchToggleResult['action'], string> = {
  added: 'ist jetzt als Wunsch vorgemerkt.',
  updated: 'ist wieder als Wunsch vorgemerkt.',
  removed: 'ist nicht mehr vorgemerkt.',
  skipped: 'kann nicht vorgemerkt werden (nicht ausgebucht oder selbst gebucht).',
};

export function WishToggle({ sailing, wished, interval_minutes, on_changed }: Props) {
  const action = use_action();
  const toggle = async () => {
    const answer = await action.run(() => api_post<{ result: WatchToggleResult }>('/api/watches', {
      sailing,
      interval_minutes,
    }));
    if (answer) {
      announce(`Abfahrt ${display_clock(sailing.departure_time)} Uhr ${ACTION_TEXT[answer.result.action] ?? ''}`);
      on_changed();
    }
  };
  return (
    <div class="wish-toggle">
      <button type="button" class={`button button--wish${wished ? ' is-pressed' : ''}`} aria-pressed={wished}
        aria-disabled={action.busy} onClick={() => void toggle()}>
        <span aria-hidden="true" class="wish-toggle__star">{wished ? '★' : '☆'}</span>
        {wished ? 'Vorgemerkt' : 'Vormerken'}
        <span class="visually-hidden">{` (Abfahrt ${display_clock(sailing.departure_time)} Uhr)`}</span>
      </button>
      {/* Mounted only on failure: one of these sits on every sold-out departure. */}
      {action.error ? <InlineError message={action.error} /> : null}
    </div>
  );
}
