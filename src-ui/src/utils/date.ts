// Local-time date helpers. Day keys ("YYYY-MM-DD") compare correctly as text; time stamps the
// page writes are local wall-clock time without a zone.

const bareDayKey = /^(\d{4})-(\d{2})-(\d{2})$/;

function pad(value: number, width = 2): string {
  return String(value).padStart(width, '0');
}

function dayKeyOf(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * The local day of a date, time text or epoch number; "" for nothing or for what does not parse.
 * A bare day key is that local day: the platform parser would read it as UTC midnight, which
 * lands on the previous day west of UTC.
 */
export function toDateKey(value: Date | string | number | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'string' && bareDayKey.test(value)) {
    return dayKeyOf(parseDateKey(value));
  }
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? '' : dayKeyOf(date);
}

/** Local 00:00 of a day key (not validated). */
export function parseDateKey(key: string): Date {
  const [year, month, day] = key.split('-').map(Number);
  return new Date(year ?? NaN, (month ?? NaN) - 1, day ?? NaN);
}

export function todayKey(): string {
  return toDateKey(new Date());
}

/** Calendar days, not n × 24 hours, so the time of day survives daylight-saving changes. */
export function addDays(date: Date, days: number): Date {
  const result = new Date(date.getTime());
  result.setDate(result.getDate() + days);
  return result;
}

/** 00:00 of the Monday of the date's week (a Sunday ends the week). */
export function startOfWeek(date: Date): Date {
  const result = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  return addDays(result, -((result.getDay() + 6) % 7));
}

/** "YYYY-MM-DDTHH:MM:SS.mmm" in local time, with no zone. */
export function toLocalTimestamp(date: Date): string {
  const shifted = new Date(date.getTime() - date.getTimezoneOffset() * 60_000);
  return shifted.toISOString().slice(0, -1);
}

export function nowTimestamp(): string {
  return toLocalTimestamp(new Date());
}

/** "3月5日" */
export function formatMonthDay(date: Date): string {
  return `${date.getMonth() + 1}月${date.getDate()}日`;
}

/** Due day text of a day key: local midnight. */
export function dueTextOf(key: string): string {
  return `${key}T00:00:00`;
}

/** A random version-4 UUID as 32 lower-case hexadecimal digits. */
export function newId(): string {
  return crypto.randomUUID().replace(/-/g, '');
}

const timeOfDay = /^([01]\d|2[0-3]):[0-5]\d$/;

/** "HH:MM" with two-digit hours 00-23 and minutes 00-59, nothing else. */
export function isValidTimeOfDay(value: unknown): value is string {
  return typeof value === 'string' && timeOfDay.test(value);
}

/** Whether a stored time text names an instant. */
export function isReadableTime(value: unknown): value is string {
  return typeof value === 'string' && !Number.isNaN(Date.parse(value));
}

/** The instant a time stamp names, or null when it does not parse. */
export function timeOf(text: string | null | undefined): number | null {
  if (!text) return null;
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}
