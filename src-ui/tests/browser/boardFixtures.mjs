// Records and a board start for the tests and benchmarks of the to-do board, with the clock
// standing at Wednesday 2025-03-12 10:00 (timers keep running).
import { installFakeShell } from './fakeShell.mjs';

export const boardNow = new Date(2025, 2, 12, 10, 0);

let serial = 0;

/** An open to-do due on the fixed day, unless `fields` say otherwise. */
export function todo(fields = {}) {
  serial += 1;
  return {
    id: `t${serial}`, title: '待办', isDone: false, createdAt: '2025-03-01T08:00:00.000', completedAt: null,
    dueDate: '2025-03-12T00:00:00', remindAt: null, reminderFired: false, notes: '', sortOrder: serial,
    priority: 0, categoryId: '', tagIds: [], repeatRule: null, repeatSeriesId: null, repeatParentId: null,
    steps: [], deletedAt: null, ...fields,
  };
}

export async function openBoard(page, baseUrl, { todos = [], tags = [], advancedReminders = [], settings = {} } = {}) {
  await page.clock.setFixedTime(boardNow);
  await installFakeShell(page, { snapshot: { schemaVersion: 8, todos, tags, advancedReminders, categories: [], settings } });
  await page.goto(baseUrl);
  await page.locator('.todo-board').waitFor();
}

/** The saved to-do with `id` once `check` holds for it (the save is debounced). */
export async function savedTodo(page, id, check) {
  const handle = await page.waitForFunction(
    ([wanted, source]) => {
      const found = window.__fakeShell.saved?.todos.find((each) => each.id === wanted);
      return found && new Function('todo', `return (${source})(todo)`)(found) ? found : null;
    },
    [id, check.toString()],
  );
  return handle.jsonValue();
}
