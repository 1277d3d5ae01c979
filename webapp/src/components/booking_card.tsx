// One booked crossing with the stored timetable of its day and route, how fresh that
// timetable is, and a refresh that the service may answer from its store.
import { useState } from 'preact/hooks';
import { api_post } from '../lib/api';
import { announce } from '../lib/announce';
import { age_hours, display_clock, display_timestamp, relative_age, route_label } from '../lib/format';
import { use_action } from '../lib/use_action';
import { watch_for } from '../lib/wishes';
import type { Booking, ScheduleAnswer, Watch } from '../lib/types';
import { departure_item } from './departure_item';
import { InlineError } from './inline_error';

interface Props {
  booking: Booking;
  watches: Watch[];
  interval_minutes: number;
  on_schedule: (answer: ScheduleAnswer) => void;
  on_changed: () => void;
}

function booking_route(booking: Booking): string {
  if (booking.origin_code && booking.destination_code) return route_label(booking.origin_code, booking.destination_code);
  return `${booking.origin_name} → ${booking.destination_name}`;
}

function refresh_note(answer: ScheduleAnswer): string {
  if (answer.refreshed_online) return 'Fahrplan online aktualisiert.';
  if (answer.cache_limit_used) return `Daten jünger als ${answer.refresh_minutes} Minuten – aus dem Speicher.`;
  return 'Gespeicherter Fahrplan angezeigt.';
}

export function BookingCard({ booking, watches, interval_minutes, on_schedule, on_changed }: Props) {
  const refresh = use_action();
  const [note, set_note] = useState('');
  const route = booking_route(booking);
  const title_id = `booking-${booking.id}`;
  const age = age_hours(booking.query_checked_at);
  const mappable = Boolean(booking.origin_code && booking.destination_code);

  const run_refresh = async () => {
    set_note('');
    const answer = await refresh.run(() => api_post<ScheduleAnswer>(`/api/bookings/${booking.id}/schedule`, { refresh: true }));
    if (answer) {
      on_schedule(answer);
      set_note(refresh_note(answer));
      announce(`${route}: ${refresh_note(answer)}`);
    }
  };

  return (
    <article class="booking card" aria-labelledby={title_id} data-testid="booking">
      <header class="booking__head">
        <div>
          <h4 id={title_id} class="booking__route">
            <span class="booking__clock">{display_clock(booking.departure_time)}</span> {route}
          </h4>
          <p class="booking__meta">
            {booking.status}
            {booking.booking_number && <> · Buchung {booking.booking_number}</>}
            {booking.is_return ? <> · Rückfahrt</> : null}
          </p>
        </div>
        {mappable && (
          <button type="button" class="button" aria-disabled={refresh.busy} onClick={() => void run_refresh()}>
            <span aria-hidden="true">↻ </span>{refresh.busy ? 'Wird aktualisiert …' : 'Aktualisieren'}
            <span class="visually-hidden">: {route}, {display_clock(booking.departure_time)} Uhr</span>
          </button>
        )}
      </header>
      {booking.query_checked_at ? (
        <p class="booking__fresh">
          Stand: <time dateTime={booking.query_checked_at}>{display_timestamp(booking.query_checked_at)}</time>
          <span class="muted"> ({relative_age(booking.query_checked_at)})</span>
        </p>
      ) : (
        <p class="booking__fresh muted">{mappable ? 'Noch kein Fahrplan gespeichert – bitte aktualisieren.' : 'Die Häfen dieser Fahrt sind unbekannt; ein Fahrplan kann nicht geladen werden.'}</p>
      )}
      {age !== null && age > 24 && (
        <p class="note note--stale"><span aria-hidden="true">⚠ </span>Der gespeicherte Fahrplan ist älter als einen Tag.</p>
      )}
      {note && <p class="note" role="status">{note}</p>}
      {refresh.error ? <InlineError message={refresh.error} /> : null}
      {booking.sailings.length > 0 && (
        <ul class="departures" aria-label={`Abfahrten ${route}`}>
          {booking.sailings.map((sailing) => departure_item(
            { booking, sailing, watch: watch_for(watches, sailing), interval_minutes, on_changed },
            `${sailing.departure_time}-${sailing.voyage_number}`,
          ))}
        </ul>
      )}
    </article>
  );
}
