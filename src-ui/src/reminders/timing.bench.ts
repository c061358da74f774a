import { bench, describe } from 'vitest';
import { reminderRecord, todoRecord } from '@/testing/records';
import { toLocalTimestamp } from '@/utils/date';
import { dueReminders, nextReminderDelay, type QuietHours } from './timing';

const now = new Date(2025, 2, 12, 10, 0).getTime();
const quiet: QuietHours = { enabled: true, start: '22:00', end: '07:00' };
const minute = 60_000;
const spreadMinutes = 30 * 24 * 60;

/** Minutes from now, spread evenly over 30 days either side. */
const offsetOf = (i: number) => ((i * 7_919) % (2 * spreadMinutes)) - spreadMinutes;
const stamp = (offset: number) => toLocalTimestamp(new Date(now + offset * minute));

/**
 * To-dos with a reminder each and two advanced reminders, spread over 30 days around now. In the
 * steady state the loop has fired what lies more than an hour back; `allWaiting` leaves every
 * reminder waiting, as after a long sleep.
 */
function reminderData(todoCount: number, allWaiting: boolean) {
  const fired = (offset: number) => !allWaiting && offset < -60;
  const todos = Array.from({ length: todoCount }, (_, i) => {
    const offset = offsetOf(i);
    return todoRecord({ remindAt: stamp(offset), reminderFired: fired(offset), isDone: i % 10 === 0 });
  });
  const advanced = todos.flatMap((todo, i) =>
    [offsetOf(i + todoCount), offsetOf(i + 2 * todoCount)].map((offset) =>
      reminderRecord({ todoId: todo.id, remindAt: stamp(offset), status: fired(offset) ? 'fired' : 'scheduled' }),
    ),
  );
  return { todos, advanced };
}

for (const [count, allWaiting] of [[5_000, false], [10_000, false], [10_000, true]] as const) {
  const { todos, advanced } = reminderData(count, allWaiting);
  const state = allWaiting ? 'every reminder waiting' : 'past ones fired';
  describe(`reminder timing, ${count} to-dos with ${advanced.length} advanced reminders, ${state}`, () => {
    bench('dueReminders', () => {
      dueReminders(todos, advanced, now, quiet);
    });
    bench('nextReminderDelay', () => {
      nextReminderDelay(todos, now, advanced, quiet);
    });
  });
}
