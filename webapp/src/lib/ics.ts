// Calendar file of the booked crossings, built in the page from the state document:
// one event per journey in Berlin time, so any calendar program can import the trips.
import { clock_minutes, route_label, HARBORS } from './format';
import { is_booked_sailing } from './wishes';
import type { Booking } from './types';

const BERLIN_ZONE = [
  'BEGIN:VTIMEZONE',
  'TZID:Europe/Berlin',
  'BEGIN:DAYLIGHT',
  'TZOFFSETFROM:+0100',
  'TZOFFSETTO:+0200',
  'TZNAME:MESZ',
  'DTSTART:19700329T020000',
  'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU',
  'END:DAYLIGHT',
  'BEGIN:STANDARD',
  'TZOFFSETFROM:+0200',
  'TZOFFSETTO:+0100',
  'TZNAME:MEZ',
  'DTSTART:19701025T030000',
  'RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU',
  'END:STANDARD',
  'END:VTIMEZONE',
];

export function escape_text(value: string): string {
  return value.replace(/\\/g, '\\\\').replace(/;/g, '\\;').replace(/,/g, '\\,').replace(/\r?\n/g, '\\n');
}

// Lines longer than 75 octets are folded with a leading blank, without splitting a character.
export function fold_line(line: string): string {
  const encoder = new TextEncoder();
  const pieces: string[] = [];
  let current = '';
  let size = 0;
  for (const character of line) {
    const bytes = encoder.encode(character).length;
    const limit = pieces.length === 0 ? 75 : 74;
    if (size + bytes > limit) {
      pieces.push(current);
      current = '';
      size = 0;
    }
    current += character;
    size += bytes;
  }
  pieces.push(current);
  return pieces.join('\r\n ');
}

function local_stamp(iso_date: string, minutes: number): string {
  const day_shift = Math.floor(minutes / 1440);
  const date = new Date(`${iso_date}T00:00:00Z`);
  date.setUTCDate(date.getUTCDate() + day_shift);
  const rest = minutes - day_shift * 1440;
  const hh = String(Math.floor(rest / 60)).padStart(2, '0');
  const mm = String(rest % 60).padStart(2, '0');
  return `${date.toISOString().slice(0, 10).replace(/-/g, '')}T${hh}${mm}00`;
}

function utc_stamp(now: Date): string {
  return `${now.toISOString().slice(0, 19).replace(/[-:]/g, '')}Z`;
}

function end_minutes(booking: Booking, start: number): number {
  const sailing = booking.sailings.find((candidate) => is_booked_sailing(booking, candidate));
  if (sailing) {
    const arrival = clock_minutes(sailing.arrival_time);
    if (arrival !== null) return arrival > start ? arrival : arrival + 1440;
    if (sailing.duration_min > 0) return start + sailing.duration_min;
  }
  return start + 60;
}

export function bookings_calendar(bookings: Booking[], installation_id: string, now: Date = new Date()): string {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Quellmar//Gebuchte Fahrten//DE', 'CALSCALE:GREGORIAN', ...BERLIN_ZONE];
  for (const booking of bookings) {
    const start = clock_minutes(booking.departure_time);
    if (!/^\d{4}-\d{2}-\d{2}$/.test(booking.departure_date) || start === null) continue;
    const route = booking.origin_code && booking.destination_code
      ? route_label(booking.origin_code, booking.destination_code)
      : `${booking.origin_name} → ${booking.destination_name}`;
    const details = [
      booking.booking_number ? `Buchung ${booking.booking_number}` : '',
      booking.status,
    ].filter(Boolean).join(' – ');
    lines.push(
      'BEGIN:VEVENT',
      `UID:quellmar-${booking.id}-${booking.departure_date}-${installation_id || 'lokal'}`,
      `DTSTAMP:${utc_stamp(now)}`,
      `DTSTART;TZID=Europe/Berlin:${local_stamp(booking.departure_date, start)}`,
      `DTEND;TZID=Europe/Berlin:${local_stamp(booking.departure_date, end_minutes(booking, start))}`,
      `SUMMARY:${escape_text(`Fähre ${route}`)}`,
      `LOCATION:${escape_text(HARBORS[booking.origin_code ?? ''] ?? booking.origin_name)}`,
      `DESCRIPTION:${escape_text(details)}`,
      'END:VEVENT',
    );
  }
  lines.push('END:VCALENDAR');
  return `${lines.map(fold_line).join('\r\n')}\r\n`;
}
