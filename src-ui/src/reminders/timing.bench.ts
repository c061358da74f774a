import { bench, describe } from 'vitest';
import { reminderRecord, todoRecord } from '@/testing/records';
import { toLocalTimestamp } from '@/utils/date';
import { dueReminders, nextReminderDelay, type QuietHours } from './timing';

const now = new Date(2025, 2, 12, 10, 0).getTime();
const quiet: QuietHours = { enabled: true, start: '22:00', end: '07:00' };
const minute = 60_000;

/** To-dos with reminders spread over a day around now, two advanced reminders each. */
function reminderData(todoCount: number) {
  const todos = Array.from({ length: todoCount }, (_, i) =>
    todoRecord({ remindAt: toLocalTimestamp(new Date(now + ((i % 1440) - 720) * minute)), isDone: i % 10 === 0 }),
  );
  const advanced = todos.flatMap((todo, i) => [
    reminderRecord({ todoId: todo.id, remindAt: toLocalTimestamp(new Date(now + ((i % 600) - 300) * minute)) }),
    reminderRecord({ todoId: todo.id, remindAt: toLocalTimestamp(new Date(now + (i % 900) * minute)) }),
  ]);
  return { todos, advanced };
}

for (const count of [5_000, 10_000]) {
  const { todos, advanced } = reminderData(count);
  describe(`reminder timing, ${count} to-dos with ${advanced.length} advanced reminders`, () => {
    bench('dueReminders', () => {
      dueReminders(todos, advanced, now, quiet);
    });
    bench('nextReminderDelay', () => {
      nextReminderDelay(todos, now, advanced, quiet);
    });
  });
}
