// The numbers and labels of the advanced-reminder dialog.

export type AdvanceUnit = 'minutes' | 'hours' | 'days';

const unitMinutes: Record<AdvanceUnit, number> = { minutes: 1, hours: 60, days: 1440 };

/** "1天", "2小时" or "90分钟": the largest unit that divides the minutes. */
export function durationText(minutes: number): string {
  if (minutes % 1440 === 0) return `${minutes / 1440}天`;
  if (minutes % 60 === 0) return `${minutes / 60}小时`;
  return `${minutes}分钟`;
}

/** A number input's whole value; NaN for an empty or unreadable field. */
function wholeNumber(value: number | string): number {
  return Math.trunc(Number(value === '' ? NaN : value));
}

/** The custom advance in minutes: the whole amount (0 when empty) times its unit, at least 1. */
export function customAdvanceMinutes(amount: number | string, unit: AdvanceUnit): number {
  const whole = wholeNumber(amount);
  return Math.max(1, (Number.isNaN(whole) ? 0 : whole) * unitMinutes[unit]);
}

/** What the dialog's number fields take: narrower than what a stored reminder may hold. */
export const followUpIntervalRange = { min: 5, max: 1440 } as const;
export const followUpCountRange = { min: 1, max: 6 } as const;

function limited(value: number | string, fallback: number, range: { min: number; max: number }): number {
  const whole = wholeNumber(value);
  return Math.min(range.max, Math.max(range.min, Number.isNaN(whole) || whole === 0 ? fallback : whole));
}

/** Minutes between follow-ups: 30 when empty or 0, within followUpIntervalRange. */
export function followUpInterval(value: number | string): number {
  return limited(value, 30, followUpIntervalRange);
}

/** How many follow-ups at most: 1 when empty or 0, within followUpCountRange. */
export function followUpCount(value: number | string): number {
  return limited(value, 1, followUpCountRange);
}
