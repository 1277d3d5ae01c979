// How the page writes harbors, routes, clocks, dates and time stamps, the same way the
// service's own German texts do (So 01.06.2025, 7:05, 01.06.2025 um 14:03 Uhr).

export const HARBORS: Record<string, string> = {
  DEDAG: 'Dagebüll',
  DEWYK: 'Wyk / Föhr',
  DEIAM: 'Wittdün / Amrum',
  DESLQ: 'Schlüttsiel',
  DEHGE: 'Hooge',
  DE72C: 'Langeneß',
};

export function route_label(origin: string, destination: string): string {
  return `${HARBORS[origin] ?? origin} → ${HARBORS[destination] ?? destination}`;
}

const CLOCK = /^\s*(\d{1,2}):(\d{2})\s*$/;

export function clock_minutes(value: string | null | undefined): number | null {
  const match = CLOCK.exec(value ?? '');
  if (!match) return null;
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  if (hour > 23 || minute > 59) return null;
  return hour * 60 + minute;
}

export function display_clock(value: string | null | undefined): string {
  const minutes = clock_minutes(value);
  if (minutes === null) return value ?? '';
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}`;
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})/;

// Formatters are built once: building one costs far more than using it.
const WEEKDAY_DATE = new Intl.DateTimeFormat('de-DE', {
  timeZone: 'UTC', weekday: 'short', day: '2-digit', month: '2-digit', year: 'numeric',
});
const LOCAL_STAMP = new Intl.DateTimeFormat('de-DE', {
  day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
});
const LOCAL_TIME = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

function date_parts(date: Date, format: Intl.DateTimeFormat): Record<string, string> {
  const parts: Record<string, string> = {};
  for (const part of format.formatToParts(date)) parts[part.type] = part.value;
  return parts;
}

// The plain de-DE weekday format writes "So., 01.06.2025"; the service writes "So 01.06.2025".
export function display_weekday_date(value: string | null | undefined): string {
  const match = ISO_DATE.exec(value ?? '');
  if (!match) return value ?? '';
  const date = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12));
  if (Number.isNaN(date.getTime())) return value ?? '';
  const parts = date_parts(date, WEEKDAY_DATE);
  const weekday = (parts.weekday ?? '').replace(/\.$/, '').slice(0, 2);
  return `${weekday} ${parts.day}.${parts.month}.${parts.year}`;
}

// Time stamps of the service carry a UTC offset; a text without one is local time already.
export function parse_timestamp(value: string | null | undefined): Date | null {
  if (!value) return null;
  const text = value.trim().replace('Z', '+00:00');
  if (!/^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?([+-]\d{2}:?\d{2})?)?$/.test(text)) return null;
  const date = new Date(text.length === 10 ? `${text}T00:00:00` : text.replace(' ', 'T'));
  return Number.isNaN(date.getTime()) ? null : date;
}

export function display_timestamp(value: string | null | undefined): string {
  const date = parse_timestamp(value);
  if (!date) return value ?? '';
  const parts = date_parts(date, LOCAL_STAMP);
  return `${parts.day}.${parts.month}.${parts.year} um ${parts.hour}:${parts.minute} Uhr`;
}

export function display_time_of_day(value: string | null | undefined): string {
  const date = parse_timestamp(value);
  if (!date) return value ?? '';
  const parts = date_parts(date, LOCAL_TIME);
  return `${parts.hour}:${parts.minute} Uhr`;
}

const RELATIVE = new Intl.RelativeTimeFormat('de-DE', { numeric: 'auto' });

export function relative_age(value: string | null | undefined, now: Date = new Date()): string {
  const date = parse_timestamp(value);
  if (!date) return '';
  const seconds = Math.round((date.getTime() - now.getTime()) / 1000);
  const size = Math.abs(seconds);
  if (size < 60) return 'gerade eben';
  if (size < 3600) return RELATIVE.format(Math.round(seconds / 60), 'minute');
  if (size < 86400) return RELATIVE.format(Math.round(seconds / 3600), 'hour');
  return RELATIVE.format(Math.round(seconds / 86400), 'day');
}

export function age_hours(value: string | null | undefined, now: Date = new Date()): number | null {
  const date = parse_timestamp(value);
  return date ? (now.getTime() - date.getTime()) / 3_600_000 : null;
}

export function display_duration_ms(milliseconds: number): string {
  if (milliseconds < 1000) return `${milliseconds} ms`;
  return `${(milliseconds / 1000).toLocaleString('de-DE', { maximumFractionDigits: 1 })} s`;
}

export function display_seconds(seconds: number): string {
  if (seconds < 60) return `${Math.round(seconds)} Sekunden`;
  const minutes = Math.round(seconds / 60);
  return minutes === 1 ? '1 Minute' : `${minutes} Minuten`;
}

const CHANGE_SUMMARY_ALIAS = 'Geändert: Buchbarkeit, Meldung';

export function display_change_summary(value: string | null | undefined): string {
  if (value === CHANGE_SUMMARY_ALIAS) {
    return 'Kfz-Buchbarkeit und zugehörige Anbieter-Meldung haben sich seit dem vorherigen Abruf geändert.';
  }
  return value ?? '';
}

export type StatusKind = 'free' | 'sold_out' | 'departed' | 'other';

export function status_kind(code: string | null | undefined): StatusKind {
  switch ((code ?? '').trim().toUpperCase()) {
    case 'OK': return 'free';
    case 'OVB':
    case 'DEP30': return 'sold_out';
    case 'DEP': return 'departed';
    default: return 'other';
  }
}

export const STATUS_TEXT: Record<StatusKind, string> = {
  free: 'frei',
  sold_out: 'ausgebucht',
  departed: 'abgefahren',
  other: 'unbekannt',
};
