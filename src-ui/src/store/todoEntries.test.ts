import { createPinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactive, toRaw } from 'vue';
import { storedSnapshot, todoRecord } from '@/testing/records';
import type { AppSnapshot, TodoRecord } from '@/types/snapshot';
import { useAppStore, type AppStore } from './app';

// Wednesday 6 March 2024, mid-morning.
const now = new Date(2024, 2, 6, 10, 0);
const day = (key: string) => `${key}T00:00:00`;

function storeOf(snapshot: AppSnapshot): AppStore {
  const store = useAppStore(createPinia());
  store.snapshot = snapshot;
  return store;
}

/** Every list and count built from the kept entries, by id. */
function lists(store: AppStore) {
  const ids = (todos: readonly TodoRecord[]) => todos.map((todo) => todo.id);
  return {
    open: ids(store.openTodos),
    completed: ids(store.completedTodos),
    unplanned: ids(store.unplannedTodos),
    trashed: ids(store.trashedTodos),
    reminders: ids(store.pendingReminders),
    progress: store.periodProgress,
    week: store.weekTodoGroups.map((group) => [ids(group.openTodos), ids(group.completedTodos)]),
    days: store.weekDays.map((cell) => [cell.openCount, cell.doneCount]),
  };
}

beforeEach(() => vi.useFakeTimers({ now }));
afterEach(() => vi.useRealTimers());

describe('lists kept across edits', () => {
  it('equal the lists of a fresh store after each edit that moves a to-do between them, and find each to-do by id', () => {
    const [a, b, c, d, e, r] = [
      todoRecord({ title: 'a', dueDate: day('2024-03-06'), sortOrder: 1 }),
      todoRecord({ title: 'b', dueDate: day('2024-03-05'), sortOrder: 2, remindAt: '2024-03-05T09:00:00' }),
      todoRecord({ title: 'c', sortOrder: 3 }),
      todoRecord({ title: 'd', dueDate: day('2024-03-07'), isDone: true, completedAt: '2024-03-06T08:00:00.000' }),
      // In the same list place as a: the stored order decides between them.
      todoRecord({ title: 'e', dueDate: day('2024-03-06'), sortOrder: 1 }),
      todoRecord({ title: 'r', dueDate: day('2024-03-06'), repeatRule: 'daily', sortOrder: 6 }),
    ];
    const store = storeOf(storedSnapshot({ todos: [a, b, c, d, e, r] }));
    const live = (todo: TodoRecord) => store.snapshot.todos.find((each) => each.id === todo.id)!;
    const edits: Array<[string, () => void]> = [
      ['completed', () => store.toggleTodo(live(a))],
      ['reopened', () => store.toggleTodo(live(d))],
      ['due later', () => store.updateTodo(live(b), { dueDate: day('2024-03-08') })],
      ['dated', () => store.updateTodo(live(c), { dueDate: day('2024-03-06') })],
      ['renamed, in its place', () => store.updateTodo(live(e), { title: 'e2' })],
      ['moved down the list', () => (live(e).sortOrder = 5)],
      // The reminder loop marks the raw record through its reactive face.
      ['reminder fired', () => (reactive(toRaw(live(b))).reminderFired = true)],
      ['trashed', () => store.deleteTodo(b.id)],
      ['restored', () => store.restoreTodo(b.id)],
      ['moved off the board', () => (live(c).categoryId = 'elsewhere')],
      ['added', () => store.addTodo('f')],
      ['trashed and brought back by the undo', () => {
        store.deleteTodo(a.id);
        store.undoLastAction();
      }],
      ['deleted for good', () => store.permanentlyDeleteTodo(d.id)],
      ['duplicated', () => store.duplicateTodo(live(c))],
      // Reopening takes back the occurrence that completing it had spawned.
      ['a repeating one completed and reopened', () => {
        store.toggleTodo(live(r));
        store.toggleTodo(live(r));
      }],
      ['completed in a batch, spawning, and undone', () => {
        store.completeTodos([r.id, e.id]);
        store.undoLastAction();
      }],
      ['trashed in a batch and the trash emptied', () => {
        store.trashTodos([c.id, e.id]);
        store.emptyTodoTrash();
      }],
      ['its id changed', () => (live(a).id = 'renamed')],
      ['the list replaced', () => (store.snapshot.todos = [todoRecord({ id: 'only', title: 'o' }), { ...toRaw(live(b)) }])],
    ];
    lists(store);
    for (const [edit, apply] of edits) {
      apply();
      const fresh = storeOf(JSON.parse(JSON.stringify(toRaw(store.snapshot))) as AppSnapshot);
      expect(lists(store), edit).toEqual(lists(fresh));
      for (const id of [...store.snapshot.todos.map((todo) => todo.id), a.id, 'missing']) {
        expect(store.todoById(id), `${edit}: ${id}`).toBe(store.snapshot.todos.find((todo) => todo.id === id));
      }
    }
  });
});
