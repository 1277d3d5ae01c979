// The booked crossings grouped by travel day, in the order the service lists them.
import { display_weekday_date } from '../lib/format';
import type { Booking, ScheduleAnswer, Watch } from '../lib/types';
import { BookingCard } from './booking_card';

interface Props {
  bookings: Booking[];
  watches: Watch[];
  today: string;
  interval_minutes: number;
  on_schedule: (booking: Booking, answer: ScheduleAnswer) => void;
  on_changed: () => void;
}

export function group_by_day(bookings: Booking[]): [string, Booking[]][] {
  const groups = new Map<string, Booking[]>();
  for (const booking of bookings) {
    const list = groups.get(booking.departure_date) ?? [];
    list.push(booking);
    groups.set(booking.departure_date, list);
  }
  return [...groups.entries()];
}

export function BookingList({ bookings, watches, today, interval_minutes, on_schedule, on_changed }: Props) {
  return (
    <section class="bookings" aria-labelledby="bookings-title">
      <h2 id="bookings-title" class="section-title">Gebuchte Fahrten</h2>
      {bookings.length === 0 && (
        <p class="card empty">Noch keine gebuchten Fahrten gespeichert. Mit „Buchungen online lesen“ holen Sie sie aus Ihrem Konto.</p>
      )}
      {group_by_day(bookings).map(([day, list]) => (
        <section class="day" key={day} aria-labelledby={`day-${day}`}>
          <h3 id={`day-${day}`} class="day__title">
            <time dateTime={day}>{display_weekday_date(day)}</time>
            {day === today && <span class="tag tag--today">heute</span>}
            {day < today && <span class="tag">vergangen</span>}
          </h3>
          {list.map((booking) => (
            <BookingCard key={booking.id} booking={booking} watches={watches} interval_minutes={interval_minutes}
              on_schedule={(answer) => on_schedule(booking, answer)} on_changed={on_changed} />
          ))}
        </section>
      ))}
    </section>
  );
}
