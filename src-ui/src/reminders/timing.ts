// When reminders may go off: quiet hours, missed reminders, which ones are due now and how long
// the reminder loop may sleep. Pure functions; times are milliseconds since the epoch.

import type { AdvancedReminder, TodoRecord } from '@/types/snapshot';
import { defaultAdvancedReminderLabel, isLiveOpen } from '@/store/defaults';
import { isValidTimeOfDay, timeOf } from '@/utils/date';
import { compareText } from '@/utils/order';

export { isValidTimeOfDay };

/** The longest timer the reminder loop arms (under the platform's 2^31 - 1 ms limit). */
export const maxTimerDelay = 2_147_000_000;

export const basicReminderLabel = '到点提醒';

export interface QuietHours {
  enabled: boolean;
  /** "HH:MM" */
  start: string;
  /** "HH:MM" */
  end: string;
}

export interface DueReminder {
  todo: TodoRecord;
  /** The advanced reminder's id, or null for the to-do's own reminder. */
  reminderId: string | null;
  label: string;
  remindAt: string;
}

/** Minutes since midnight of a valid "HH:MM". */
function minutesOfDay(text: string): number {
  return Number(text.slice(0, 2)) * 60 + Number(text.slice(3, 5));
}

type TimeShift = (time: number) => number;

const unchanged: TimeShift = (time) => time;

/**
 * The quiet-hours rule: a time moved out of the quiet hours. Its bounds are read once and the
 * rule applied to each time, for loops over many reminders.
 */
function applyQuietHours(quiet?: QuietHours | null): TimeShift {
  if (!quiet?.enabled || !isValidTimeOfDay(quiet.start) || !isValidTimeOfDay(quiet.end)) return unchanged;
  const start = minutesOfDay(quiet.start);
  const end = minutesOfDay(quiet.end);
  if (start === end) return unchanged;
  const overnight = start > end;
  return (time) => {
    const date = new Date(time);
    const minute = date.getHours() * 60 + date.getMinutes();
    const inside = overnight ? minute >= start || minute < end : minute >= start && minute < end;
    if (!inside) return time;
    const nextDay = overnight && minute >= start ? 1 : 0;
    return new Date(date.getFullYear(), date.getMonth(), date.getDate() + nextDay, 0, end).getTime();
  };
}

/**
 * When a reminder goes off, seen at `now`: one ahead at its time moved out of the quiet hours;
 * a missed one at once, unless it is quiet now: then at the end of the quiet hours.
 */
function effectiveReminderTime(now: number, quiet?: QuietHours | null): TimeShift {
  const shift = applyQuietHours(quiet);
  const shiftedNow = shift(now);
  return (time) => (time > now ? shift(time) : Math.max(shift(time), shiftedNow));
}

function liveOpenTodosById(todos: Iterable<TodoRecord>): Map<string, TodoRecord> {
  const byId = new Map<string, TodoRecord>();
  for (const todo of todos) if (isLiveOpen(todo)) byId.set(todo.id, todo);
  return byId;
}

/** Calls `visit` for every waiting reminder of a live, open to-do whose time parses. */
function forEachWaitingReminder(
  todos: Iterable<TodoRecord>,
  advanced: readonly AdvancedReminder[],
  visit: (todo: TodoRecord, time: number, remindAt: string, reminder: AdvancedReminder | null) => void,
): void {
  for (const todo of todos) {
    if (!isLiveOpen(todo) || todo.reminderFired || !todo.remindAt) continue;
    const time = timeOf(todo.remindAt);
    if (time !== null) visit(todo, time, todo.remindAt, null);
  }
  if (advanced.length === 0) return;
  const todoById = liveOpenTodosById(todos);
  for (const reminder of advanced) {
    if (reminder.status !== 'scheduled') continue;
    const todo = todoById.get(reminder.todoId);
    const time = todo ? timeOf(reminder.remindAt) : null;
    if (todo && time !== null) visit(todo, time, reminder.remindAt, reminder);
  }
}

export function dueReminders(
  todos: Iterable<TodoRecord>,
  advanced: readonly AdvancedReminder[] = [],
  now: number = Date.now(),
  quiet?: QuietHours | null,
): DueReminder[] {
  const effectiveTime = effectiveReminderTime(now, quiet);
  const due: Array<{ time: number; entry: DueReminder }> = [];
  forEachWaitingReminder(todos, advanced, (todo, time, remindAt, reminder) => {
    // Quiet hours only ever delay a reminder, so one still ahead cannot be due.
    if (time > now || effectiveTime(time) > now) return;
    const label = reminder ? reminder.label || defaultAdvancedReminderLabel : basicReminderLabel;
    due.push({ time, entry: { todo, reminderId: reminder?.id ?? null, label, remindAt } });
  });
  // By instant (numbers sort many times faster than texts), the text breaking ties.
  due.sort((a, b) => a.time - b.time || compareText(a.entry.remindAt, b.entry.remindAt));
  return due.map((each) => each.entry);
}

/** Milliseconds until the next reminder may go off (0 when one is due), or null when none waits. */
export function nextReminderDelay(
  todos: Iterable<TodoRecord>,
  now: number = Date.now(),
  advanced: readonly AdvancedReminder[] = [],
  quiet?: QuietHours | null,
): number | null {
  const effectiveTime = effectiveReminderTime(now, quiet);
  let earliest = Infinity;
  forEachWaitingReminder(todos, advanced, (_todo, time) => {
    // The effective time is never earlier than the reminder's own.
    if (time < earliest) earliest = Math.min(earliest, effectiveTime(time));
  });
  if (earliest === Infinity) return null;
  return Math.min(Math.max(earliest - now, 0), maxTimerDelay);
}
