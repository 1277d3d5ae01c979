// One departure of a booked day: times, ship, voyage number, status, last change, and
// the wish toggle where wishing makes sense.
import { display_change_summary, display_clock, display_timestamp } from '../lib/format';
import { became_free, can_wish, is_booked_sailing, turned_free } from '../lib/wishes';
import type { Booking, Sailing, Watch } from '../lib/types';
import { StatusBadge } from './status_badge';
import { WishToggle } from './wish_toggle';

interface Props {
  booking: Booking;
  sailing: Sailing;
  watch: Watch | undefined;
  interval_minutes: number;
  on_changed: () => void;
}

// A plain function, not a component: it keeps no state, and 8 × 50 component instances
// cost a large part of the first render. The caller passes the list key.
export function departure_item({ booking, sailing, watch, interval_minutes, on_changed }: Props, key: string) {
  const booked = is_booked_sailing(booking, sailing);
  const free_again = became_free(watch, sailing) || turned_free(sailing);
  const classes = ['departure', booked ? 'departure--booked' : '', watch ? 'departure--wished' : '', free_again ? 'departure--free-again' : '']
    .filter(Boolean).join(' ');
  const summary = display_change_summary(sailing.change_summary);
  const clock = display_clock(sailing.departure_time);
  return (
    <li key={key} class={classes} data-testid="departure" data-departure={clock}>
      {/* Few elements per row: a list of 50 bookings holds 400 of them. */}
      <span class="departure__clock">{clock}</span>
      {sailing.arrival_time && <span class="departure__arrival">{`an ${display_clock(sailing.arrival_time)}`}</span>}
      <span class="departure__ship">
        {sailing.vessel_name || sailing.vessel_code || 'Schiff unbekannt'}
        {sailing.voyage_number && <span class="muted">{` · Fahrt ${sailing.voyage_number}`}</span>}
      </span>
      <span class="departure__status">
        {/* Called, not mounted: a badge keeps no state. */}
        {StatusBadge({ code: sailing.status_code, text: sailing.status })}
        {booked && <span class="tag tag--booked">Ihre Fahrt</span>}
        {free_again && <span class="tag tag--free-again"><span aria-hidden="true">★ </span>Wieder frei!</span>}
      </span>
      {can_wish(booking, sailing, watch) && (
        <span class="departure__action">
          <WishToggle sailing={sailing} wished={Boolean(watch)} interval_minutes={interval_minutes} on_changed={on_changed} />
        </span>
      )}
      {summary && (
        <p class="departure__change">
          {summary}
          {sailing.last_changed_at && <span class="muted">{` (geändert am ${display_timestamp(sailing.last_changed_at)})`}</span>}
        </p>
      )}
    </li>
  );
}
