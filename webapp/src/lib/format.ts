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

// Dates and clocks are written by hand: the first Intl formatter of a page loads the
// locale data and costs 50–100 ms of the first render. The German forms are fixed.
const WEEKDAYS = ['So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa'];
const two = (value: number) => String(value).padStart(2, '0');

// The plain de-DE weekday format writes "So., 01.06.2025"; the service writes "So 01.06.2025".
export function display_weekday_date(value: string | null | undefined): string {
  const match = ISO_DATE.exec(value ?? '');
  if (!match) return value ?? '';
  const date = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12));
  if (Number.isNaN(date.getTime())) return value ?? '';
  return `${WEEKDAYS[date.getUTCDay()]} ${two(date.getUTCDate())}.${two(date.getUTCMonth() + 1)}.${date.getUTCFullYear()}`;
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
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()} um ${two(date.getHours())}:${two(date.getMinutes())} Uhr`;
}

export function display_time_of_day(value: string | null | undefined): string {
  const date = parse_timestamp(value);
  if (!date) return value ?? '';
  return `${two(date.getHours())}:${two(date.getMinutes())} Uhr`;
}

type RelativeUnit = 'minute' | 'hour' | 'day';
const UNIT_WORDS: Record<RelativeUnit, [string, string]> = {
  minute: ['Minute', 'Minuten'],
  hour: ['Stunde', 'Stunden'],
  day: ['Tag', 'Tagen'],
};
const NEAR_DAYS: Record<string, string> = { '-2': 'vorgestern', '-1': 'gestern', 0: 'heute', 1: 'morgen', 2: 'übermorgen' };
let relative_format: Intl.RelativeTimeFormat | null = null;

// What Intl.RelativeTimeFormat('de-DE', { numeric: 'auto' }) writes, for counts of 1 to 999;
// other counts (digit grouping, "in dieser Minute") go to Intl itself, built only then.
function relative(count: number, unit: RelativeUnit): string {
  if (unit === 'day' && String(count) in NEAR_DAYS) return NEAR_DAYS[String(count)];
  const size = Math.abs(count);
  if (size < 1 || size > 999) {
    relative_format ??= new Intl.RelativeTimeFormat('de-DE', { numeric: 'auto' });
    return relative_format.format(count, unit);
  }
  const words = `${size} ${UNIT_WORDS[unit][size === 1 ? 0 : 1]}`;
  return count < 0 ? `vor ${words}` : `in ${words}`;
}

export function relative_age(value: string | null | undefined, now: Date = new Date()): string {
  const date = parse_timestamp(value);
  if (!date) return '';
  const seconds = Math.round((date.getTime() - now.getTime()) / 1000);
  const size = Math.abs(seconds);
  if (size < 60) return 'gerade eben';
  if (size < 3600) return relative(Math.round(seconds / 60), 'minute');
  if (size < 86400) return relative(Math.round(seconds / 3600), 'hour');
  return relative(Math.round(seconds / 86400), 'day');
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
