// The active wishes of this installation, each with its last known status and a way
// to end it; a wish whose departure became free stands out and says so in words.
import { api_delete } from '../lib/api';
import { announce } from '../lib/announce';
import { display_clock, display_timestamp, display_weekday_date, relative_age, route_label } from '../lib/format';
import { use_action } from '../lib/use_action';
import { became_free } from '../lib/wishes';
import type { Interval, Watch } from '../lib/types';
import { InlineError } from './inline_error';
import { StatusBadge } from './status_badge';

interface Props {
  watches: Watch[];
  intervals: Interval[];
  on_changed: () => void;
}

function interval_text(intervals: Interval[], minutes: number): string {
  return intervals.find((interval) => interval.minutes === minutes)?.label ?? `${minutes} Minuten`;
}

function WishEntry({ watch, intervals, on_changed }: { watch: Watch; intervals: Interval[]; on_changed: () => void }) {
  const action = use_action();
  const free = became_free(watch);
  const title = `${display_weekday_date(watch.travel_date)}, ${display_clock(watch.departure_time)} Uhr, ${route_label(watch.origin, watch.destination)}`;
  const remove = async () => {
    const done = await action.run(() => api_delete<{ deactivated: number }>(`/api/watches/${watch.id}`));
    if (done) {
      announce(`Wunsch ${title} gelöscht.`);
      on_changed();
    }
  };
  return (
    <li class={`wish${free ? ' wish--free' : ''}`} data-testid="wish">
      <div class="wish__text">
        <strong>{display_weekday_date(watch.travel_date)} · {display_clock(watch.departure_time)}</strong>
        <span>{route_label(watch.origin, watch.destination)}</span>
        <span class="wish__status">
          <StatusBadge code={watch.last_status_code} text={watch.last_status} />
          {free && <span class="tag tag--free-again"><span aria-hidden="true">★ </span>Wieder frei{watch.became_available_at ? ` seit ${display_timestamp(watch.became_available_at)}` : ''}</span>}
        </span>
        <small class="muted">
          Prüfung alle {interval_text(intervals, watch.interval_minutes)}
          {watch.last_checked_at ? ` · zuletzt geprüft ${relative_age(watch.last_checked_at)}` : ' · noch nicht geprüft'}
        </small>
      </div>
      <button type="button" class="button button--quiet" aria-disabled={action.busy} onClick={() => void remove()}>
        Löschen<span class="visually-hidden">: Wunsch {title}</span>
      </button>
      <InlineError message={action.error} />
    </li>
  );
}

export function WishList({ watches, intervals, on_changed }: Props) {
  return (
    <section class="card" aria-labelledby="wishes-title">
      <h2 id="wishes-title" class="card__title">Meine Wünsche</h2>
      {watches.length === 0 ? (
        <p class="muted">Keine Wünsche vorgemerkt. Ausgebuchte Abfahrten an Ihren Reisetagen können Sie mit „Vormerken“ beobachten lassen.</p>
      ) : (
        <ul class="plain-list wishes">
          {watches.map((watch) => <WishEntry key={watch.id} watch={watch} intervals={intervals} on_changed={on_changed} />)}
        </ul>
      )}
    </section>
  );
}
