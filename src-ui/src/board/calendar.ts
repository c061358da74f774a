// Calendar texts and time-field rules shared by the board and the date-time picker.

/** Weekday letters, Monday first, as both calendars head their columns. */
export const weekdayLetters = ['一', '二', '三', '四', '五', '六', '日'] as const;

/**
 * A typed hour or minute, made whole: non-digits dropped, read as a number (0 when none is left),
 * clamped to 0..max and written with two digits.
 */
export function normalizedTimeField(text: string, max: number): string {
  const value = Number.parseInt(text.replace(/\D/g, ''), 10);
  const clamped = Number.isNaN(value) ? 0 : Math.min(max, Math.max(0, value));
  return String(clamped).padStart(2, '0');
}
