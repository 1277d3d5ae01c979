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

export function DepartureItem({ booking, sailing, watch, interval_minutes, on_changed }: Props) {
  const booked = is_booked_sailing(booking, sailing);
  const free_again = became_free(watch, sailing) || turned_free(sailing);
  const classes = ['departure', booked ? 'departure--booked' : '', watch ? 'departure--wished' : '', free_again ? 'departure--free-again' : '']
    .filter(Boolean).join(' ');
  const summary = display_change_summary(sailing.change_summary);
  return (
    <li class={classes} data-testid="departure" data-departure={display_clock(sailing.departure_time)}>
      <div class="departure__times">
        <span class="departure__clock">{display_clock(sailing.departure_time)}</span>
        {sailing.arrival_time && <span class="departure__arrival">an {display_clock(sailing.arrival_time)}</span>}
      </div>
      <div class="departure__ship">
        <span>{sailing.vessel_name || sailing.vessel_code || 'Schiff unbekannt'}</span>
        {sailing.voyage_number && <span class="muted"> · Fahrt {sailing.voyage_number}</span>}
      </div>
      <div class="departure__status">
        <StatusBadge code={sailing.status_code} text={sailing.status} />
        {booked && <span class="tag tag--booked">Ihre Fahrt</span>}
        {free_again && <span class="tag tag--free-again"><span aria-hidden="true">★ </span>Wieder frei!</span>}
      </div>
      <div class="departure__action">
        {can_wish(booking, sailing, watch) && (
          <WishToggle sailing={sailing} wished={Boolean(watch)} interval_minutes={interval_minutes} on_changed={on_changed} />
        )}
      </div>
      {summary && (
        <p class="departure__change">
          {summary}
          {sailing.last_changed_at && <span class="muted"> (geändert am {display_timestamp(sailing.last_changed_at)})</span>}
        </p>
      )}
    </li>
  );
}
