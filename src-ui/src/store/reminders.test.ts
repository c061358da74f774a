import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reminderRecord, todoRecord } from '@/testing/records';
import { savesAfter, storeWith } from '@/testing/store';
import type { AdvancedReminder, TodoRecord } from '@/types/snapshot';
import type { AdvancedReminderInput } from './reminders';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

// The clock stands at 2025-03-12 10:00; the to-do's own reminder is at 11:00.
const basic = '2025-03-12T11:00:00.000';
const custom = (remindAt: string, fields: Partial<AdvancedReminderInput> = {}): AdvancedReminderInput => ({
  remindAt, kind: 'custom', label: '额外提醒', ...fields,
});

async function storeWithTodo(todo: Partial<TodoRecord> = {}, reminders: Partial<AdvancedReminder>[] = []) {
  const record = todoRecord({ remindAt: basic, ...todo });
  const store = await storeWith({
    todos: [record],
    advancedReminders: reminders.map((fields) => reminderRecord({ todoId: record.id, ...fields })),
  });
  return { store, todo: store.snapshot.todos[0]!, id: record.id };
}

describe('addAdvancedReminder', () => {
  it.each([
    ['20 s after the basic reminder', '2025-03-12T11:00:20.000', null],
    ['30 s after the basic reminder', '2025-03-12T11:00:30.000', 'ok'],
    ['20 s before a scheduled one', '2025-03-12T11:59:40.000', null],
    ['20 s from a fired one', '2025-03-12T13:00:20.000', 'ok'],
    ['in the past', '2025-03-12T09:59:00.000', null],
    ['at a time that does not parse', 'later', null],
  ])('%s: %s', async (_case, remindAt, outcome) => {
    const { store, id } = await storeWithTodo({}, [
      { remindAt: '2025-03-12T12:00:00.000' },
      { remindAt: '2025-03-12T13:00:00.000', status: 'fired' },
    ]);
    const added = store.addAdvancedReminder(id, custom(remindAt));
    expect(added === null ? null : 'ok').toBe(outcome);
  });

  it('refuses the ninth reminder that is not dismissed', async () => {
    const eight = Array.from({ length: 8 }, (_, i) => ({ remindAt: `2025-03-13T0${i}:00:00.000` }));
    const { store, id } = await storeWithTodo({}, eight);
    expect(store.addAdvancedReminder(id, custom('2025-03-14T09:00:00.000'))).toBeNull();
    store.snapshot.advancedReminders[0]!.status = 'dismissed';
    expect(store.addAdvancedReminder(id, custom('2025-03-14T09:00:00.000'))).not.toBeNull();
  });

  it.each([
    ['done', { isDone: true }],
    ['trashed', { deletedAt: '2025-03-12T09:00:00.000' }],
  ])('refuses a %s to-do', async (_case, fields) => {
    const { store, id } = await storeWithTodo(fields);
    expect(store.addAdvancedReminder(id, custom('2025-03-13T09:00:00.000'))).toBeNull();
    expect(store.addAdvancedReminder('missing', custom('2025-03-13T09:00:00.000'))).toBeNull();
  });

  it('clamps its numbers, trims its label and saves at once', async () => {
    const { store, id } = await storeWithTodo();
    const added = store.addAdvancedReminder(id, {
      remindAt: new Date(2025, 2, 12, 10, 45), kind: 'advance', label: `  ${'长'.repeat(70)} `,
      offsetMinutes: 0.5, repeatIntervalMinutes: 99_999, repeatRemaining: 30,
    });
    expect(added).toMatchObject({
      todoId: id, remindAt: '2025-03-12T10:45:00.000', kind: 'advance', label: '长'.repeat(60), offsetMinutes: 1,
      repeatIntervalMinutes: 10_080, repeatRemaining: 12, status: 'scheduled', firedAt: null, dismissedAt: null,
      createdAt: '2025-03-12T10:00:00.000', updatedAt: '2025-03-12T10:00:00.000',
    });
    expect(await savesAfter(0)).toBe(true);
    const plain = store.addAdvancedReminder(id, custom('2025-03-13T09:00:00.000', { label: ' ' }));
    expect(plain).toMatchObject({ label: '高级提醒', offsetMinutes: null, repeatIntervalMinutes: null, repeatRemaining: 0 });
  });
});

describe('deleting and firing', () => {
  it('deletes a reminder in any state', async () => {
    const { store } = await storeWithTodo({}, [{ status: 'fired' }]);
    const id = store.snapshot.advancedReminders[0]!.id;
    expect(store.deleteAdvancedReminder(id)).toBe(true);
    expect(store.deleteAdvancedReminder(id)).toBe(false);
    expect(store.snapshot.advancedReminders).toEqual([]);
  });

  it('counts the next follow-up from a late firing, until no repeats remain', async () => {
    const { store } = await storeWithTodo({}, [
      { kind: 'follow_up', remindAt: '2025-03-12T11:30:00.000', repeatIntervalMinutes: 30, repeatRemaining: 2 },
    ]);
    const list = store.snapshot.advancedReminders;
    const first = list[0]!;
    const fired = store.fireAdvancedReminder(first.id, new Date(2025, 2, 12, 11, 40));
    expect(fired).toMatchObject({ status: 'fired', firedAt: '2025-03-12T11:40:00.000', updatedAt: '2025-03-12T11:40:00.000' });
    expect(store.fireAdvancedReminder(first.id)).toBeNull();
    expect(list[1]).toMatchObject({
      remindAt: '2025-03-12T12:10:00.000', repeatRemaining: 1, status: 'scheduled', firedAt: null, createdAt: first.createdAt,
    });
    store.fireAdvancedReminder(list[1]!.id, new Date(2025, 2, 12, 12, 0));
    expect(list[2]).toMatchObject({ remindAt: '2025-03-12T12:40:00.000', repeatRemaining: 0 });
    store.fireAdvancedReminder(list[2]!.id);
    expect(list).toHaveLength(3);
  });
});

describe('moving with the basic reminder', () => {
  it('moves scheduled advance and follow-up reminders, nothing else', async () => {
    const { store, todo } = await storeWithTodo({ remindAt: '2025-03-12T09:00:00.000' }, [
      { kind: 'advance', offsetMinutes: 15, remindAt: '2025-03-12T08:45:00.000' },
      { kind: 'follow_up', repeatIntervalMinutes: 30, remindAt: '2025-03-12T09:30:00.000' },
      { kind: 'advance', offsetMinutes: 15, remindAt: '2025-03-12T08:45:00.000', status: 'fired' },
      { kind: 'custom', remindAt: '2025-03-12T20:00:00.000' },
    ]);
    store.updateTodo(todo, { remindAt: '2025-03-12T10:00:00.000' });
    expect(store.snapshot.advancedReminders.map((reminder) => reminder.remindAt)).toEqual([
      '2025-03-12T09:45:00.000', '2025-03-12T10:30:00.000', '2025-03-12T08:45:00.000', '2025-03-12T20:00:00.000',
    ]);
    store.updateTodo(todo, { remindAt: null });
    expect(store.snapshot.advancedReminders[0]!.remindAt).toBe('2025-03-12T09:45:00.000');
  });
});

describe('snooze and dismiss', () => {
  it('snoozes only what has fired', async () => {
    const { store, todo } = await storeWithTodo({}, [{ status: 'fired', firedAt: '2025-03-12T09:00:00.000' }]);
    store.snoozeTodoReminder(todo);
    expect(todo).toMatchObject({ remindAt: basic, reminderFired: false });
    expect(store.snapshot.advancedReminders[0]).toMatchObject({
      remindAt: '2025-03-12T10:10:00.000', status: 'scheduled', firedAt: null,
    });
    expect(await savesAfter(0)).toBe(true);

    todo.reminderFired = true;
    store.snoozeTodoReminderUntil(todo, '2025-03-13T08:00:00.000');
    expect(todo).toMatchObject({ remindAt: '2025-03-13T08:00:00.000', reminderFired: false });
    store.snoozeTodoReminderUntil(todo, 'whenever');
    expect(todo.remindAt).toBe('2025-03-13T08:00:00.000');
  });

  it('dismisses the fired reminders', async () => {
    const { store, todo } = await storeWithTodo({ reminderFired: true }, [{ status: 'fired' }, { status: 'scheduled' }]);
    store.dismissTodoReminder(todo);
    expect(todo).toMatchObject({ remindAt: null, reminderFired: false });
    expect(store.snapshot.advancedReminders.map((reminder) => reminder.status)).toEqual(['dismissed', 'scheduled']);
    expect(store.snapshot.advancedReminders[0]!.dismissedAt).toBe('2025-03-12T10:00:00.000');
  });
});

describe('pending reminders', () => {
  it('lists each to-do with fired reminders once, and counts every fired reminder', async () => {
    const both = todoRecord({ remindAt: '2025-03-12T09:00:00.000', reminderFired: true });
    const advancedOnly = todoRecord({ remindAt: null });
    const later = todoRecord({ remindAt: '2025-03-12T09:30:00.000', reminderFired: true });
    const firedWithoutTime = todoRecord({ remindAt: null, reminderFired: true });
    const done = todoRecord({ remindAt: '2025-03-12T09:00:00.000', reminderFired: true, isDone: true });
    const fired = (todoId: string) => reminderRecord({ todoId, status: 'fired' });
    const store = await storeWith({
      todos: [both, advancedOnly, later, firedWithoutTime, done],
      advancedReminders: [fired(both.id), fired(both.id), fired(advancedOnly.id), fired(done.id), fired('missing'),
        reminderRecord({ todoId: later.id })],
    });
    expect(store.pendingReminders.map((todo) => todo.id)).toEqual([later.id, both.id, advancedOnly.id]);
    // The to-do marked fired without a time is not listed, but its reminder still waits.
    expect(store.pendingReminderCount).toBe(6);
  });

  it('lists the reminders of a to-do that are not dismissed, by time', async () => {
    const { store, id } = await storeWithTodo({}, [
      { remindAt: '2025-03-13T09:00:00.000', createdAt: '2025-03-02T00:00:00.000' },
      { remindAt: '2025-03-13T09:00:00.000', createdAt: '2025-03-01T00:00:00.000' },
      { remindAt: '2025-03-12T12:00:00.000', status: 'fired' },
      { remindAt: '2025-03-12T11:00:00.000', status: 'dismissed' },
    ]);
    const [a, b, c] = store.snapshot.advancedReminders;
    expect(store.advancedRemindersForTodo(id)).toEqual([c, b, a]);
  });
});
