// Reads the booking list from the operator's account. The service answers a repeated
// read within five minutes from its store; the result says so and for how long.
import { useState } from 'preact/hooks';
import { api_post } from '../lib/api';
import { announce } from '../lib/announce';
import { display_duration_ms, display_seconds } from '../lib/format';
import { use_action } from '../lib/use_action';
import type { Booking, OnlineReadResult } from '../lib/types';
import { InlineError } from './inline_error';

interface Props {
  on_read: (bookings: Booking[]) => void;
}

export function describe_read(result: OnlineReadResult): string {
  const counts = `${result.online_bookings} Buchungen mit ${result.online_journeys} Fahrten, davon ${result.future_journeys} künftige`;
  if (result.served_from_cache) {
    const age = result.cache_age_seconds < 5 ? 'gerade eben gelesen' : `gelesen vor ${display_seconds(result.cache_age_seconds)}`;
    return `${counts} – aus dem Speicher (${age}, noch ${display_seconds(result.cache_remaining_seconds)} gültig).`;
  }
  const changes = result.journeys_deactivated > 0 ? `, ${result.journeys_deactivated} nicht mehr gebucht` : '';
  return `${counts} online gelesen in ${display_duration_ms(result.duration_ms)}; ${result.journeys_saved} gespeichert${changes}.`;
}

export function ReadOnlineCard({ on_read }: Props) {
  const action = use_action();
  const [summary, set_summary] = useState('');
  const read = async () => {
    set_summary('');
    const answer = await action.run(() => api_post<{ result: OnlineReadResult; bookings: Booking[] }>('/api/bookings/read-online', {}));
    if (answer) {
      const text = describe_read(answer.result);
      set_summary(text);
      announce(text);
      on_read(answer.bookings);
    }
  };
  return (
    <div class="tool">
      <button id="read-online-button" type="button" class="button button--primary" aria-disabled={action.busy}
        onClick={() => void read()}>
        <span aria-hidden="true">⇩ </span>{action.busy ? 'Buchungen werden gelesen …' : 'Buchungen online lesen'}
      </button>
      {summary && <p class="tool__result" data-testid="read-online-result">{summary}</p>}
      <InlineError message={action.error} />
    </div>
  );
}
