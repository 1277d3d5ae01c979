// Calendar download of the booked crossings, built in the page without a server round trip.
import { bookings_calendar } from '../lib/ics';
import type { Booking } from '../lib/types';

export function IcsButton({ bookings, installation_id }: { bookings: Booking[]; installation_id: string }) {
  const download = () => {
    const blob = new Blob([bookings_calendar(bookings, installation_id)], { type: 'text/calendar;charset=utf-8' });
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = 'quellmar-fahrten.ics';
    document.body.append(link);
    link.click();
    link.remove();
    window.setTimeout(() => URL.revokeObjectURL(url), 1000);
  };
  return (
    <button type="button" class="button button--header" disabled={bookings.length === 0} onClick={download}>
      Kalender (.ics)
    </button>
  );
}
