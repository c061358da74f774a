// The day of a repeating to-do's next occurrence.
import type { TodoRecord } from '@/types/snapshot';
import { addDays, parseDateKey, toDateKey } from '@/utils/date';

function isWeekend(date: Date): boolean {
  return date.getDay() === 0 || date.getDay() === 6;
}

/** The same day of the next month, or that month's last day when it is shorter. */
function sameDayNextMonth(date: Date): Date {
  const lastOfNext = new Date(date.getFullYear(), date.getMonth() + 2, 0);
  return new Date(lastOfNext.getFullYear(), lastOfNext.getMonth(), Math.min(date.getDate(), lastOfNext.getDate()));
}

/**
 * The next occurrence's day key, or null without a (known) rule. Rules count from the due day
 * (today when there is none); "after-week" counts from the completion, `now`.
 */
export function nextOccurrenceDate(todo: TodoRecord, now: Date = new Date()): string | null {
  const dueKey = toDateKey(todo.dueDate);
  const base = dueKey ? parseDateKey(dueKey) : parseDateKey(toDateKey(now));
  switch (todo.repeatRule) {
    case 'daily':
      return toDateKey(addDays(base, 1));
    case 'weekdays': {
      let next = addDays(base, 1);
      while (isWeekend(next)) next = addDays(next, 1);
      return toDateKey(next);
    }
    case 'weekly':
      return toDateKey(addDays(base, 7));
    case 'after-week':
      return toDateKey(addDays(now, 7));
    case 'monthly':
      return toDateKey(sameDayNextMonth(base));
    default:
      return null;
  }
}
