// What the reminder centre shows of a to-do whose reminders fired, and the snooze times it offers.
import type { AdvancedReminder, TodoRecord } from '@/types/snapshot';
import { compareText } from '@/utils/order';
import { addDays, isValidTimeOfDay, parseDateKey, timeOf, toDateKey } from '@/utils/date';

const pad = (value: number) => String(value).padStart(2, '0');

/** When the reminder went off: the own reminder when it fired, else the earliest fired advanced one. */
export function reminderMoment(todo: TodoRecord, fired: readonly AdvancedReminder[]): string {
  if (todo.reminderFired && todo.remindAt) return todo.remindAt;
  const times = fired.map((reminder) => reminder.firedAt ?? reminder.remindAt).sort(compareText);
  return times[0] ?? '';
}

/** "HH:MM" of the to-do's reminder, or of `now` when it has none that reads. */
export function reminderClock(todo: TodoRecord, now: Date = new Date()): string {
  const time = timeOf(todo.remindAt);
  const date = time === null ? now : new Date(time);
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** Tomorrow at the reminder's hour and minute, seconds 0. */
export function sameTimeTomorrow(todo: TodoRecord, now: Date = new Date()): Date {
  const [hours, minutes] = reminderClock(todo, now).split(':').map(Number);
  const tomorrow = addDays(new Date(now.getFullYear(), now.getMonth(), now.getDate()), 1);
  tomorrow.setHours(hours ?? 0, minutes ?? 0, 0, 0);
  return tomorrow;
}

/** The moment of a picked day and "HH:MM", or null when it is not a real moment after `now`. */
export function laterMoment(day: string, clock: string, now: Date = new Date()): Date | null {
  const date = parseDateKey(day);
  // A day like 02-30 would roll over into March: only a day that reads back the same is real.
  if (!isValidTimeOfDay(clock) || toDateKey(date) !== day) return null;
  date.setHours(Number(clock.slice(0, 2)), Number(clock.slice(3, 5)), 0, 0);
  return date.getTime() > now.getTime() ? date : null;
}
