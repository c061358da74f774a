import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toRaw } from 'vue';
import { reminderRecord, storedSnapshot, todoRecord } from '@/testing/records';
import { storeWith } from '@/testing/store';
import type { AppStore } from '@/store/app';
import type { TodoRecord } from '@/types/snapshot';
import { dueReminders, nextReminderDelay } from '@/reminders/timing';
import { compareText } from '@/utils/order';
import { isLiveOpen } from './defaults';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// The clock stands at 2025-03-12 10:00.
const at = (hour: number) => `2025-03-12T${String(hour).padStart(2, '0')}:00:00.000`;

/**
 * Two to-dos with their own reminder (one fired), one marked fired without a time, one named by
 * advanced reminders, two without any.
 */
function records() {
  const waiting = todoRecord({ id: 'waiting', title: '等待', remindAt: at(11), dueDate: '2025-03-12T00:00:00' });
  const fired = todoRecord({ id: 'fired', title: '已响', remindAt: at(9), reminderFired: true });
  const firedBare = todoRecord({ id: 'fired-bare', title: '旧提醒', reminderFired: true });
  const advanced = todoRecord({ id: 'advanced', title: '高级' });
  const plain = todoRecord({ id: 'plain', title: '普通', dueDate: '2025-03-12T00:00:00' });
  const repeating = todoRecord({ id: 'repeating', title: '每天', dueDate: '2025-03-12T00:00:00', repeatRule: 'daily' });
  return {
    todos: [waiting, fired, firedBare, advanced, plain, repeating],
    advancedReminders: [
      reminderRecord({ todoId: 'advanced', remindAt: at(8), status: 'fired', firedAt: at(8) }),
      reminderRecord({ todoId: 'advanced', remindAt: at(12) }),
    ],
  };
}

const todoNamed = (store: AppStore, id: string) => store.snapshot.todos.find((todo) => todo.id === id) as TodoRecord;

/** What the reminder centre listed when it walked every to-do. */
function pendingByScan(store: AppStore): string[] {
  const fired = new Set(store.snapshot.advancedReminders.filter((r) => r.status === 'fired').map((r) => r.todoId));
  return store.snapshot.todos
    .filter((todo) => isLiveOpen(todo) && ((todo.reminderFired && !!todo.remindAt) || fired.has(todo.id)))
    .sort((a, b) => (!a.remindAt || !b.remindAt ? (a.remindAt ? 0 : 1) - (b.remindAt ? 0 : 1) : compareText(b.remindAt, a.remindAt)))
    .map((todo) => todo.id);
}

function expectInStep(store: AppStore): void {
  const all = toRaw(store.snapshot).todos;
  const members = [...store.todosWithReminders()];
  // Every to-do a reminder concerns is a member, and the members keep the stored order.
  const concerned = new Set(store.snapshot.advancedReminders.map((reminder) => reminder.todoId));
  for (const todo of all) {
    if (todo.remindAt !== null || todo.reminderFired || concerned.has(todo.id)) expect(members).toContain(todo);
  }
  expect(members).toEqual(all.filter((todo) => members.includes(todo)));
  expect(store.pendingReminders.map((todo) => todo.id)).toEqual(pendingByScan(store));
  const advanced = toRaw(store.snapshot).advancedReminders;
  for (const now of [Date.now(), Date.now() + 3 * 3_600_000]) {
    expect(dueReminders(members, advanced, now)).toEqual(dueReminders(all, advanced, now));
    expect(nextReminderDelay(members, now, advanced)).toBe(nextReminderDelay(all, now, advanced));
  }
}

const edits: Array<[string, (store: AppStore) => void]> = [
  ['adding a to-do with a reminder', (store) => {
    store.addTodoWithDetails({ requestId: 'r', title: '新的', dueDate: null, remindAt: at(15), priority: 0, tagIds: [] });
  }],
  ['adding one without', (store) => store.addTodo('没有提醒')],
  ['setting a reminder on a to-do without one', (store) => store.updateTodo(todoNamed(store, 'plain'), { remindAt: at(9) })],
  ['clearing a reminder', (store) => store.updateTodo(todoNamed(store, 'waiting'), { remindAt: null })],
  ['completing a to-do with a fired reminder', (store) => store.toggleTodo(todoNamed(store, 'fired'))],
  ['completing and reopening a repeating to-do with a reminder', (store) => {
    store.updateTodo(todoNamed(store, 'repeating'), { remindAt: at(9) });
    store.toggleTodo(todoNamed(store, 'repeating'));
    store.toggleTodo(todoNamed(store, 'repeating'));
  }],
  ['trashing, undoing and trashing again', (store) => {
    store.deleteTodo('fired');
    store.undoLastAction();
    store.deleteTodo('advanced');
  }],
  ['deleting for good', (store) => {
    store.deleteTodo('fired');
    store.permanentlyDeleteTodo('fired');
  }],
  ['an advanced reminder on a to-do without its own', (store) => {
    store.addAdvancedReminder('plain', { remindAt: at(13), kind: 'custom', label: '下午' });
  }],
  ['firing, snoozing and dismissing', (store) => {
    store.fireAdvancedReminders(store.snapshot.advancedReminders.map((reminder) => reminder.id), Date.now());
    store.snoozeTodoReminder(todoNamed(store, 'fired'));
    store.dismissTodoReminder(todoNamed(store, 'advanced'));
  }],
  ['loading another snapshot', (store) => {
    store.replaceSnapshot(storedSnapshot({ todos: [todoRecord({ id: 'other', remindAt: at(9), reminderFired: true })] }));
  }],
  ['replacing the list of to-dos', (store) => {
    store.snapshot.todos = [todoRecord({ id: 'only', remindAt: at(16) })];
  }],
];

describe('the index of to-dos with reminders', () => {
  it.each(edits)('stays in step with the lists after %s', async (_case, edit) => {
    const store = await storeWith(records());
    expectInStep(store);
    edit(store);
    expectInStep(store);
  });

  it('takes in no to-do without a reminder, and re-reads no list for an edit of one', async () => {
    const store = await storeWith(records());
    const before = store.todosWithReminders();
    expect([...before].map((todo) => todo.id)).toEqual(['waiting', 'fired', 'fired-bare', 'advanced']);
    store.updateTodo(todoNamed(store, 'plain'), { title: '改名' });
    store.toggleTodo(todoNamed(store, 'waiting'));
    expect(store.todosWithReminders()).toBe(before);
  });
});
