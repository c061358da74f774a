import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell, type CommandHandler } from '@/testing/fakeShell';
import { reminderRecord, storedSnapshot, todoRecord } from '@/testing/records';
import { storeWith } from '@/testing/store';
import type { AdvancedReminder, TodoRecord } from '@/types/snapshot';
import { startReminderLoop } from './reminderLoop';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
});

const at = (hour: number, minute = 0) => `2025-03-12T${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}:00.000`;

async function loopWith(todos: TodoRecord[], advancedReminders: AdvancedReminder[] = [], collapsed = false) {
  const snapshot = storedSnapshot({ todos, advancedReminders });
  snapshot.settings.isCollapsed = collapsed;
  const store = await storeWith(snapshot);
  const shown: string[][] = [];
  const loop = startReminderLoop({
    store,
    showNotice: (title, message) => shown.push(['notice', title, message]),
    showReminderToast: (todoId, text) => shown.push(['toast', todoId, text]),
  });
  await vi.advanceTimersByTimeAsync(0);
  return { store, shown, loop };
}

describe('the reminder loop in the panel', () => {
  it('counts due reminders, not to-dos: two of one to-do make the count notice', async () => {
    const todo = todoRecord({ title: '开会', remindAt: at(9, 50) });
    const { shown, store } = await loopWith([todo], [reminderRecord({ todoId: todo.id, remindAt: at(9, 55) })]);
    expect(shown).toEqual([['notice', '待办提醒', '有 2 条提醒待处理，可在提醒中心统一查看']]);
    expect(store.snapshot.todos[0]!.reminderFired).toBe(true);
    expect(store.snapshot.advancedReminders[0]!.status).toBe('fired');
  });

  it.each([
    ['its own reminder shows the bare title', null, '开会'],
    ['an advanced one adds its label', '提前15分钟', '开会 · 提前15分钟'],
  ])('a single reminder: %s', async (_, label, text) => {
    const todo = todoRecord({ title: '开会', remindAt: label ? null : at(9, 59) });
    const advanced = label ? [reminderRecord({ todoId: todo.id, remindAt: at(9, 59), label })] : [];
    const { shown } = await loopWith([todo], advanced);
    expect(shown).toEqual([['toast', todo.id, text]]);
  });

  it('fires a reminder when its time comes, and re-arms at once when the quiet hours change', async () => {
    const todo = todoRecord({ title: '喝水', remindAt: at(10, 30) });
    const { shown, store } = await loopWith([todo]);
    store.settings.quietHoursEnabled = true;
    store.settings.quietHoursStart = '10:15';
    store.settings.quietHoursEnd = '10:45';
    await vi.advanceTimersByTimeAsync(31 * 60_000);
    expect(shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(15 * 60_000);
    expect(shown).toEqual([['toast', todo.id, '喝水']]);
  });

  it('fires what fell due while the wall clock jumped as soon as the clock is said to have moved', async () => {
    const todo = todoRecord({ title: '交报告', remindAt: at(12) });
    const { shown, loop } = await loopWith([todo]);
    // A suspend or a set clock: the wall clock moves on, the armed timer does not.
    vi.setSystemTime(new Date(2025, 2, 12, 13, 0));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shown).toEqual([]);
    loop.clockChanged();
    expect(shown).toEqual([['toast', todo.id, '交报告']]);
  });
});

describe('the reminder loop when the user is not looking', () => {
  function shellWith(focused: boolean, notify: CommandHandler) {
    return installFakeShell({
      load_snapshot: () => storedSnapshot(),
      save_snapshot: () => null,
      'window.is_focused': () => focused,
      'notification.permission_granted': () => true,
      'notification.notify': notify,
    });
  }

  it('sends a system notification while the window has no focus', async () => {
    const shell = shellWith(false, () => null);
    const todo = todoRecord({ title: '买 A&B <牛奶>', remindAt: at(9, 59) });
    const { shown } = await loopWith([todo]);
    expect(shown).toEqual([]);
    expect(shell.calls.find((c) => c.command === 'notification.notify')?.args).toEqual({
      title: '待办提醒', body: '买 A&B <牛奶>\n打开待办可完成或稍后处理',
    });
  });

  it('falls back to the panel when the notification fails, unless the panel is collapsed', async () => {
    const shell = shellWith(false, () => {
      throw 'no service';
    });
    const todo = todoRecord({ title: '开会', remindAt: at(9, 59) });
    expect((await loopWith([todo])).shown).toEqual([['toast', todo.id, '开会']]);

    const later = todoRecord({ title: '开会', remindAt: at(9, 58) });
    const { shown } = await loopWith([later], [], true);
    expect(shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    const saves = shell.calls.filter((c) => c.command === 'save_snapshot');
    const last = saves.at(-1)?.args as { snapshot: { todos: TodoRecord[] } } | undefined;
    expect(last?.snapshot.todos.find((t) => t.id === later.id)?.reminderFired).toBe(true);
  });
});
