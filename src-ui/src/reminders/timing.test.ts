import { describe, expect, it } from 'vitest';
import { reminderRecord, todoRecord } from '@/testing/records';
import { toLocalTimestamp } from '@/utils/date';
import {
  dueReminders,
  isValidTimeOfDay,
  maxTimerDelay,
  nextReminderDelay,
  type QuietHours,
} from './timing';

const at = (day: number, hours: number, minutes: number, seconds = 0) =>
  new Date(2025, 2, day, hours, minutes, seconds).getTime();
const night: QuietHours = { enabled: true, start: '22:00', end: '07:00' };

/** When a to-do's reminder at `time` goes off, as the wait from `now` says it. */
const goesOffAt = (time: number, now: number, quiet?: QuietHours | null) =>
  now + nextReminderDelay([todoRecord({ remindAt: toLocalTimestamp(new Date(time)) })], now, [], quiet)!;

describe('quiet hours', () => {
  it.each([
    ['23:30 moves to 07:00 the next day', night, at(12, 23, 30, 45), at(13, 7, 0)],
    ['22:00 moves to 07:00 the next day', night, at(12, 22, 0), at(13, 7, 0)],
    ['06:59 moves to 07:00 the same day', night, at(12, 6, 59), at(12, 7, 0)],
    ['07:00 stays', night, at(12, 7, 0), at(12, 7, 0)],
    ['21:59 stays', night, at(12, 21, 59), at(12, 21, 59)],
    ['12:00 moves to 14:00', { enabled: true, start: '12:00', end: '14:00' }, at(12, 12, 0), at(12, 14, 0)],
    ['14:00 stays', { enabled: true, start: '12:00', end: '14:00' }, at(12, 14, 0), at(12, 14, 0)],
    ['equal bounds change nothing', { enabled: true, start: '07:00', end: '07:00' }, at(12, 7, 0), at(12, 7, 0)],
    ['24:00 is no bound', { enabled: true, start: '22:00', end: '24:00' }, at(12, 23, 0), at(12, 23, 0)],
    ['7:00 is no bound', { enabled: true, start: '22:00', end: '7:00' }, at(12, 23, 0), at(12, 23, 0)],
    ['disabled changes nothing', { ...night, enabled: false }, at(12, 23, 0), at(12, 23, 0)],
    ['no quiet hours change nothing', undefined, at(12, 23, 0), at(12, 23, 0)],
  ])('%s', (_case, quiet, time, expected) => {
    expect(goesOffAt(time, at(11, 15, 0), quiet)).toBe(expected);
  });

  it('accepts only two-digit HH:MM', () => {
    expect(['00:00', '23:59', '07:05'].map(isValidTimeOfDay)).toEqual([true, true, true]);
    expect(['24:00', '7:00', '12:60', '12:00:00', ' 12:00'].map(isValidTimeOfDay)).toEqual([false, false, false, false, false]);
  });
});

describe('the time a reminder goes off', () => {
  it('is now for a missed one, or the end of quiet hours when it is quiet now', () => {
    expect(goesOffAt(at(12, 9, 0), at(12, 10, 0), night)).toBe(at(12, 10, 0));
    expect(goesOffAt(at(12, 22, 30), at(12, 23, 0), night)).toBe(at(13, 7, 0));
    expect(goesOffAt(at(12, 23, 30), at(12, 21, 0), night)).toBe(at(13, 7, 0));
  });
});

describe('dueReminders', () => {
  it('lists due basic and advanced reminders of live, open to-dos, earliest first', () => {
    const todo = todoRecord({ remindAt: '2025-03-12T09:55:00.000' });
    const advanced = reminderRecord({ todoId: todo.id, remindAt: '2025-03-12T09:50:00.000', label: '' });
    const labelled = reminderRecord({ todoId: todo.id, remindAt: '2025-03-12T09:58:00.000', label: '出发' });
    const skipped = [
      todoRecord({ remindAt: '2025-03-12T09:00:00.000', reminderFired: true }),
      todoRecord({ remindAt: '2025-03-12T09:00:00.000', isDone: true }),
      todoRecord({ remindAt: '2025-03-12T09:00:00.000', deletedAt: '2025-03-12T09:30:00.000' }),
      todoRecord({ remindAt: 'not a time' }),
      todoRecord({ remindAt: '2025-03-12T10:01:00.000' }),
    ];
    const skippedAdvanced = [
      reminderRecord({ todoId: 'missing' }),
      reminderRecord({ todoId: skipped[1]?.id }),
      reminderRecord({ todoId: todo.id, status: 'fired' }),
      reminderRecord({ todoId: todo.id, remindAt: 'never' }),
    ];
    const due = dueReminders([todo, ...skipped], [labelled, advanced, ...skippedAdvanced], at(12, 10, 0));
    expect(due.map(({ reminderId, label, remindAt }) => ({ reminderId, label, remindAt }))).toEqual([
      { reminderId: advanced.id, label: '高级提醒', remindAt: '2025-03-12T09:50:00.000' },
      { reminderId: null, label: '到点提醒', remindAt: '2025-03-12T09:55:00.000' },
      { reminderId: labelled.id, label: '出发', remindAt: '2025-03-12T09:58:00.000' },
    ]);
    expect(due[0]?.todo).toBe(todo);
  });

  it('holds a reminder that fell into quiet hours until they end', () => {
    const todos = [todoRecord({ remindAt: '2025-03-12T22:30:00.000' })];
    expect(dueReminders(todos, [], at(12, 23, 0), night)).toEqual([]);
    expect(dueReminders(todos, [], at(13, 7, 0), night)).toHaveLength(1);
    expect(dueReminders([todoRecord({ remindAt: '2025-03-12T09:55:00.000' })], [], at(12, 10, 0))).toHaveLength(1);
  });
});

describe('nextReminderDelay', () => {
  it.each([
    ['a reminder ahead', '2025-03-12T10:30:00.000', undefined, 30 * 60_000],
    ['a reminder 30 days ahead', '2025-04-11T10:00:00.000', undefined, maxTimerDelay],
    ['a reminder in the past', '2025-03-12T09:00:00.000', undefined, 0],
    ['a reminder in quiet hours', '2025-03-12T23:00:00.000', night, 21 * 3_600_000],
  ])('waits for %s', (_case, remindAt, quiet, delay) => {
    expect(nextReminderDelay([todoRecord({ remindAt })], at(12, 10, 0), [], quiet)).toBe(delay);
  });

  it('takes the earliest waiting reminder, advanced ones included, and null when none waits', () => {
    const todo = todoRecord({ remindAt: '2025-03-12T11:00:00.000' });
    const soon = reminderRecord({ todoId: todo.id, remindAt: '2025-03-12T10:05:00.000' });
    expect(nextReminderDelay([todo], at(12, 10, 0), [soon])).toBe(5 * 60_000);
    expect(nextReminderDelay([todoRecord({ remindAt: '2025-03-12T11:00:00.000', reminderFired: true })], at(12, 10, 0))).toBeNull();
    expect(nextReminderDelay([], at(12, 10, 0), [soon])).toBeNull();
  });
});
