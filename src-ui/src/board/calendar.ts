// Calendar texts and time-field rules shared by the board and the date-time picker.
import { formatMonthDay, parseDateKey } from '@/utils/date';

/** Weekday letters, Monday first, as both calendars head their columns. */
export const weekdayLetters = ['一', '二', '三', '四', '五', '六', '日'] as const;

/** A day of a month grid, as the grid marks it. */
export interface MonthDay {
  key: string;
  day: number;
  /** In the weeks before or after the month shown. */
  outside: boolean;
  today: boolean;
  selected: boolean;
  /** Has to-dos due (the board underlines such days). */
  busy?: boolean;
}

/**
 * A typed hour or minute, made whole: non-digits dropped, read as a number (0 when none is left),
 * clamped to 0..max and written with two digits.
 */
export function normalizedTimeField(text: string, max: number): string {
  const value = Number.parseInt(text.replace(/\D/g, ''), 10);
  const clamped = Number.isNaN(value) ? 0 : Math.min(max, Math.max(0, value));
  return String(clamped).padStart(2, '0');
}

/** "3月5日 · 回顾" for a day that has begun (today included), "· 提前规划" for a later one. */
export function selectedDayCaption(key: string, today: string): string {
  return `${formatMonthDay(parseDateKey(key))} · ${key <= today ? '回顾' : '提前规划'}`;
}

/** The heading of a week group: "今天 · 3月5日" or "周三 · 3月5日". */
export function weekGroupHeading(date: Date, position: number, isToday: boolean): string {
  return `${isToday ? '今天' : `周${weekdayLetters[position] ?? ''}`} · ${formatMonthDay(date)}`;
}

/** What a week group's day holds, at its right. */
export function weekGroupStatus(openCount: number, completedCount: number): string {
  if (openCount > 0) return `${openCount} 项待完成`;
  return completedCount > 0 ? '已完成' : '暂无安排';
}
