// Matching of departures, bookings and wishes: the service compares departures by day,
// directed route and clock minute, so 9:05 and 09:05 are the same departure.
import { clock_minutes, status_kind } from './format';
import type { Booking, Sailing, Watch } from './types';

export function same_departure(
  a: { travel_date: string; origin: string; destination: string; departure_time: string },
  b: { travel_date: string; origin: string; destination: string; departure_time: string },
): boolean {
  return a.travel_date === b.travel_date && a.origin === b.origin && a.destination === b.destination
    && clock_minutes(a.departure_time) !== null
    && clock_minutes(a.departure_time) === clock_minutes(b.departure_time);
}

export function watch_for(watches: Watch[], sailing: Sailing): Watch | undefined {
  return watches.find((watch) => same_departure(watch, sailing));
}

export function is_booked_sailing(booking: Booking, sailing: Sailing): boolean {
  const minutes = clock_minutes(booking.departure_time);
  return minutes !== null && minutes === clock_minutes(sailing.departure_time);
}

// A wish came true when the wished departure is now reported free.
export function became_free(watch: Watch | undefined, sailing?: Sailing): boolean {
  if (!watch) return false;
  if (watch.became_available_at) return true;
  if (sailing) return status_kind(sailing.status_code) === 'free';
  return status_kind(watch.last_status_code) === 'free';
}

// The timetable store describes a sold-out departure that opened up as a change "zu „frei“";
// this still shows after the wish itself has ended with its delivered notice.
export function turned_free(sailing: Sailing): boolean {
  return status_kind(sailing.status_code) === 'free' && (sailing.change_summary ?? '').includes('zu „frei“');
}

export function can_wish(booking: Booking, sailing: Sailing, watch: Watch | undefined): boolean {
  if (watch) return true;
  return status_kind(sailing.status_code) === 'sold_out' && !is_booked_sailing(booking, sailing);
}
