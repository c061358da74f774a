// Load repair and the save's JSON text of large data sets; both should stay far under one frame
// (16 ms) per 1,000 to-dos and grow linearly.
import { bench, describe } from 'vitest';
import { categoryRecord, reminderRecord, storedSnapshot, tagRecord, todoRecord } from '@/testing/records';
import type { AppSnapshot } from '@/types/snapshot';
import { normalizeLoadedSnapshot } from './normalize';

function largeSnapshot(todoCount: number): AppSnapshot {
  const tags = Array.from({ length: 40 }, (_, i) => tagRecord({ name: `标签${i}` }));
  const todos = Array.from({ length: todoCount }, (_, i) =>
    todoRecord({
      title: `第 ${i} 项待办：整理本周的会议记录`,
      dueDate: i % 3 === 0 ? null : `2024-03-${String((i % 28) + 1).padStart(2, '0')}T00:00:00`,
      tagIds: [tags[i % 40]!.id, tags[(i * 7) % 40]!.id],
      steps: [{ id: `s${i}`, title: '第一步', isDone: false }],
      sortOrder: i,
    }),
  );
  const advancedReminders = todos.flatMap((todo) => [
    reminderRecord({ todoId: todo.id, kind: 'advance', offsetMinutes: 30 }),
    reminderRecord({ todoId: todo.id, kind: 'follow_up', repeatIntervalMinutes: 60, repeatRemaining: 3 }),
  ]);
  const notes = Array.from({ length: 20 }, (_, i) => categoryRecord({ sortOrder: 20 - i }));
  const base = storedSnapshot();
  return storedSnapshot({ todos, tags, advancedReminders, categories: [...base.categories, ...notes] });
}

for (const todoCount of [1_000, 10_000]) {
  const source = largeSnapshot(todoCount);
  // Repairing in place does the same work on every pass, so one parsed copy serves all runs.
  const loaded = JSON.parse(JSON.stringify(source)) as unknown;
  const normalized = normalizeLoadedSnapshot(structuredClone(source));

  describe(`${todoCount} to-dos, ${2 * todoCount} advanced reminders`, () => {
    bench('normalizeLoadedSnapshot', () => {
      normalizeLoadedSnapshot(loaded);
    });
    bench('JSON text of the snapshot (what a save writes)', () => {
      JSON.stringify(normalized);
    });
  });
}
