import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { categoryRecord, reminderRecord, storedSnapshot, tagRecord, todoRecord } from '@/testing/records';
import { savesAfter, storeWith } from '@/testing/store';
import type { AppSnapshot, TodoRecord } from '@/types/snapshot';
import type { QuickAddRequest } from '@/quickAdd/messages';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const today = '2025-03-12T00:00:00';

/** A store whose to-do board holds the given to-dos. */
async function boardWith(todos: TodoRecord[], fields: Partial<AppSnapshot> = {}) {
  const snapshot = storedSnapshot(fields);
  const boardId = snapshot.categories[0]!.id;
  return storeWith({ ...snapshot, todos: todos.map((todo) => ({ ...todo, categoryId: boardId })) });
}

function request(fields: Partial<QuickAddRequest> = {}): QuickAddRequest {
  return { requestId: 'r', title: '写周报', dueDate: today, remindAt: null, priority: 0, tagIds: [], ...fields };
}

describe('adding to-dos', () => {
  it('stores the title trimmed, first in the list, on the board; a blank title adds nothing', async () => {
    const store = await boardWith([]);
    expect(store.addTodoWithDetails(request({ title: '   ' }))).toBeNull();
    const todo = store.addTodoWithDetails(request({ title: '  写周报 ', repeatRule: 'weekly' }))!;
    expect(todo).toMatchObject({ title: '写周报', dueDate: today, sortOrder: -1, repeatRule: 'weekly', isDone: false });
    expect(todo.categoryId).toBe(store.todoCategory!.id);
    expect(todo.repeatSeriesId).toMatch(/^[0-9a-f]{32}$/);
    expect(store.snapshot.todos).toHaveLength(1);
  });

  it.each([
    [[3, -2], -3],
    [[5, 7], -1],
    [[], -1],
  ])('with sort orders %j a new to-do gets %d', async (orders, expected) => {
    const store = await boardWith(orders.map((sortOrder) => todoRecord({ sortOrder })));
    expect(store.addTodoWithDetails(request())?.sortOrder).toBe(expected);
  });

  it.each([
    [7.9, 3],
    [2.7, 2],
    [-1, 0],
    [NaN, 0],
  ])('priority %d becomes %d', async (priority, expected) => {
    const store = await boardWith([]);
    expect(store.addTodoWithDetails(request({ priority }))?.priority).toBe(expected);
  });

  it('creates missing tags by name, matching names ignoring case, each id once', async () => {
    const work = tagRecord({ name: 'work' });
    const store = await boardWith([], { tags: [work] });
    const todo = store.addTodoWithDetails(
      request({ tagIds: [work.id, 'gone'], tagNames: ['工作', '工作 ', ' ', 'work', 'WORK'] }),
    )!;
    expect(store.snapshot.tags.map((tag) => tag.name)).toEqual(['work', '工作']);
    const created = store.snapshot.tags[1]!;
    expect(created.color).toBe('#E8734A');
    expect(todo.tagIds).toEqual([work.id, created.id]);
  });

  it.each([
    ['zero-width spaces and joiners', '\u200b\u200c\u200d'],
    ['a word joiner and a byte-order mark', ' \u2060\ufeff '],
    ['combining marks alone', '\u0301\u0308\u20dd'],
  ])('takes a title of %s as empty, for to-dos and steps', async (_case, title) => {
    const store = await boardWith([todoRecord()]);
    expect(store.addTodoWithDetails(request({ title }))).toBeNull();
    store.addTodoStep(store.snapshot.todos[0]!, title);
    expect(store.snapshot.todos).toHaveLength(1);
    expect(store.snapshot.todos[0]!.steps).toEqual([]);
    expect(store.addTodoWithDetails(request({ title: `e${title}` }))?.title).toBe(`e${title}`.trim());
  });

  it('takes only the four request repeat rules', async () => {
    const store = await boardWith([]);
    const todo = store.addTodoWithDetails(request({ repeatRule: 'after-week' as never }))!;
    expect(todo.repeatRule).toBeNull();
    expect(todo.repeatSeriesId).toBeNull();
  });

  it('adds from the composer on the scope day, and nothing while a note is shown', async () => {
    const note = categoryRecord();
    const store = await boardWith([], { categories: [...storedSnapshot().categories, note] });
    expect(store.addTodo('买菜')?.dueDate).toBe(today);
    store.setBoardScope('week');
    store.selectDate('2025-03-14');
    expect(store.addTodo('开会')?.dueDate).toBe('2025-03-14T00:00:00');
    store.activateCategory(note.id);
    expect(store.addTodo('读书')).toBeNull();
  });
});

describe('completing repeating to-dos', () => {
  it.each([
    ['a reminder on the due day', '2025-03-05T09:00:00.000', '2025-03-06T09:00:00.000'],
    ['a reminder the evening before', '2025-03-04T20:00:00.000', '2025-03-05T20:00:00.000'],
    ['a reminder that does not parse', 'soon', null],
  ])('spawns the next day with %s moved along', async (_case, remindAt, nextRemindAt) => {
    const todo = todoRecord({
      dueDate: '2025-03-05T00:00:00', remindAt, reminderFired: true, repeatRule: 'daily', sortOrder: 4,
      steps: [{ id: 's1', title: '步骤', isDone: true }], tagIds: [],
    });
    const store = await boardWith([todo, todoRecord({ sortOrder: 9 })]);
    store.toggleTodo(store.snapshot.todos[0]!);
    const next = store.snapshot.todos[2]!;
    expect(next).toMatchObject({
      dueDate: '2025-03-06T00:00:00', remindAt: nextRemindAt, reminderFired: false, isDone: false,
      repeatParentId: todo.id, sortOrder: 10, title: todo.title,
    });
    expect(next.repeatSeriesId).toBe(store.snapshot.todos[0]!.repeatSeriesId);
    expect(next.repeatSeriesId).not.toBeNull();
    expect(next.steps).toEqual([{ id: expect.not.stringMatching(/^s1$/), title: '步骤', isDone: false }]);
  });

  it.each([
    ['summer time', '2025-03-08', '2025-03-09'],
    ['winter time', '2025-11-01', '2025-11-02'],
  ])('keeps the clock time of a daily reminder across the change to %s', async (_case, day, nextDay) => {
    const store = await boardWith([
      todoRecord({ dueDate: `${day}T00:00:00`, remindAt: `${day}T09:00:00.000`, repeatRule: 'daily' }),
    ]);
    store.toggleTodo(store.snapshot.todos[0]!);
    expect(store.snapshot.todos[1]).toMatchObject({ dueDate: `${nextDay}T00:00:00`, remindAt: `${nextDay}T09:00:00.000` });
  });

  it('leaves one open occurrence after complete, reopen, complete', async () => {
    const store = await boardWith([todoRecord({ dueDate: today, repeatRule: 'daily' })]);
    const todo = store.snapshot.todos[0]!;
    store.toggleTodo(todo);
    store.toggleTodo(todo);
    expect(store.snapshot.todos).toHaveLength(1);
    store.toggleTodo(todo);
    expect(store.snapshot.todos.filter((each) => !each.isDone)).toHaveLength(1);
  });

  it('adds no copy when the next occurrence is already there', async () => {
    const series = { repeatRule: 'daily' as const, repeatSeriesId: 'series' };
    const store = await boardWith([
      todoRecord({ ...series, dueDate: today }),
      todoRecord({ ...series, dueDate: '2025-03-13T00:00:00' }),
    ]);
    store.toggleTodo(store.snapshot.todos[0]!);
    expect(store.snapshot.todos).toHaveLength(2);
  });
});

describe('completion toast and celebration', () => {
  it('celebrates the last open to-do of today for 2,600 ms without a toast', async () => {
    const store = await boardWith([todoRecord({ dueDate: today })]);
    store.toggleTodo(store.snapshot.todos[0]!);
    expect(store.celebrationVisible).toBe(true);
    expect(store.completionToastTodoId).toBeNull();
    await vi.advanceTimersByTimeAsync(2_599);
    expect(store.celebrationVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.celebrationVisible).toBe(false);
  });

  it('shows the completion toast for 5,000 ms, whose undo reopens the to-do', async () => {
    const store = await boardWith([
      todoRecord({ dueDate: today, repeatRule: 'daily' }),
      todoRecord({ dueDate: today }),
    ]);
    const todo = store.snapshot.todos[0]!;
    store.toggleTodo(todo);
    expect(store.completionToastTodoId).toBe(todo.id);
    expect(store.celebrationVisible).toBe(false);
    store.undoCompletedTodo();
    expect(store.completionToastTodoId).toBeNull();
    expect(todo.isDone).toBe(false);
    expect(store.snapshot.todos).toHaveLength(2);

    store.toggleTodo(todo);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(store.completionToastTodoId).toBeNull();
  });

  it('undoes a completion without showing its reminder again; reopening by hand shows it', async () => {
    const store = await boardWith([
      todoRecord({ dueDate: today, remindAt: '2025-03-12T09:00:00.000', reminderFired: true }),
      todoRecord({ dueDate: today }),
    ]);
    const todo = store.snapshot.todos[0]!;
    store.toggleTodo(todo);
    store.undoCompletedTodo();
    expect(todo).toMatchObject({ isDone: false, reminderFired: true });
    store.toggleTodo(todo);
    store.toggleTodo(todo);
    expect(todo).toMatchObject({ isDone: false, reminderFired: false });
  });

  it('does not celebrate a to-do completed from outside the one open entry', async () => {
    const store = await boardWith([todoRecord({ dueDate: today }), todoRecord({ dueDate: '2025-03-20T00:00:00' })]);
    store.toggleTodo(store.snapshot.todos[1]!);
    expect(store.celebrationVisible).toBe(false);
    expect(store.completionToastTodoId).toBe(store.snapshot.todos[1]!.id);
  });

  it('shows neither when the toast is switched off and more to-dos are open', async () => {
    const store = await boardWith([todoRecord({ dueDate: today }), todoRecord({ dueDate: today })]);
    store.settings.showCompletionToast = false;
    store.toggleTodo(store.snapshot.todos[0]!);
    expect(store.completionToastTodoId).toBeNull();
    expect(store.celebrationVisible).toBe(false);
  });
});

describe('undo', () => {
  it('moves a to-do to the trash and back; a trashed one shows no notice', async () => {
    const store = await boardWith([todoRecord({ title: '买菜' })]);
    const id = store.snapshot.todos[0]!.id;
    store.openTodoMenuId = id;
    store.deleteTodo(id);
    expect(store.snapshot.todos[0]!.deletedAt).toBe('2025-03-12T10:00:00.000');
    expect(store.openTodoMenuId).toBeNull();
    expect(store.undoNotice).toEqual({ title: '已移至回收站', detail: '买菜' });
    store.undoLastAction();
    expect(store.undoNotice).toBeNull();
    expect(store.snapshot.todos[0]!.deletedAt).toBeNull();
    expect(await savesAfter(0)).toBe(true);

    store.deleteTodo(id);
    store.clearUndoNotice();
    store.deleteTodo(id);
    expect(store.undoNotice).toBeNull();
  });

  it('duplicates a to-do and takes the copy back at once', async () => {
    const store = await boardWith([todoRecord({ title: '', sortOrder: 3, isDone: true, steps: [{ id: 's', title: 'a', isDone: true }] })]);
    store.duplicateTodo(store.snapshot.todos[0]!);
    const copy = store.snapshot.todos[1]!;
    expect(copy).toMatchObject({ title: '未命名待办 副本', sortOrder: 4, isDone: false, steps: [{ id: 's', isDone: true }] });
    expect(store.undoNotice).toEqual({ title: '已创建副本', detail: '未命名待办 副本' });
    expect(await savesAfter(420)).toBe(true);
    store.undoLastAction();
    expect(store.snapshot.todos).toHaveLength(1);
    expect(await savesAfter(0)).toBe(true);
  });

  it('keeps only the newest undo, and none after 5,000 ms', async () => {
    const store = await boardWith([todoRecord(), todoRecord()]);
    const [first, second] = store.snapshot.todos.map((todo) => todo.id) as [string, string];
    store.deleteTodo(first);
    store.deleteTodo(second);
    store.undoLastAction();
    expect(store.snapshot.todos.map((todo) => todo.deletedAt === null)).toEqual([false, true]);

    store.deleteTodo(second);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(store.undoNotice).toBeNull();
    store.undoLastAction();
    expect(store.snapshot.todos[1]!.deletedAt).not.toBeNull();
  });

  it('offers no undo once a restore or an import has replaced the data', async () => {
    const store = await boardWith([todoRecord({ title: '旧的' }), todoRecord({ dueDate: today }), todoRecord({ dueDate: today })]);
    store.deleteTodo(store.snapshot.todos[0]!.id);
    store.replaceSnapshot(storedSnapshot({ todos: [todoRecord({ title: '恢复的' })] }));
    expect(store.undoNotice).toBeNull();
    store.undoLastAction();
    expect(store.snapshot.todos.map((todo) => todo.title)).toEqual(['恢复的']);

    const restored = await boardWith([todoRecord({ dueDate: today }), todoRecord({ dueDate: today })]);
    restored.toggleTodo(restored.snapshot.todos[0]!);
    restored.replaceSnapshot(storedSnapshot({ todos: [todoRecord({ isDone: true })] }));
    expect(restored.completionToastTodoId).toBeNull();
  });

  it('restores a copy without the tags deleted meanwhile', async () => {
    const [kept, deleted] = [tagRecord({ name: 'a' }), tagRecord({ name: 'b' })];
    const store = await boardWith([todoRecord({ tagIds: [kept.id, deleted.id] })], { tags: [kept, deleted] });
    store.deleteTodo(store.snapshot.todos[0]!.id);
    store.deleteTag(deleted.id);
    store.undoLastAction();
    expect(store.snapshot.todos[0]!.tagIds).toEqual([kept.id]);
  });
});

describe('batch actions', () => {
  it('schedules to a day or back to undated, counting only what changes', async () => {
    const store = await boardWith([
      todoRecord({ remindAt: '2025-03-12T09:00:00.000', reminderFired: true }),
      todoRecord(),
      todoRecord({ dueDate: '2025-03-14T00:00:00' }),
      todoRecord({ isDone: true }),
    ]);
    const ids = store.snapshot.todos.map((todo) => todo.id);
    expect(store.scheduleTodos(ids, null)).toBe(2);
    expect(store.snapshot.todos[0]).toMatchObject({ remindAt: null, reminderFired: false, dueDate: null });
    expect(store.undoNotice).toEqual({ title: '已更新 2 项日期', detail: '已移到待安排' });
    store.clearUndoNotice();
    expect(store.scheduleTodos([ids[1]!], null)).toBe(0);
    expect(store.undoNotice).toBeNull();
    expect(store.scheduleTodos(ids, '2025-03-05T00:00:00')).toBe(3);
    expect(store.undoNotice).toEqual({ title: '已更新 3 项日期', detail: '安排到 3月5日' });
    store.undoLastAction();
    expect(store.snapshot.todos.map((todo) => todo.dueDate)).toEqual([null, null, null, null]);
  });

  it('sets priorities and tags on the open to-dos that differ', async () => {
    const tag = tagRecord({ name: '家务' });
    const store = await boardWith([todoRecord({ priority: 3 }), todoRecord(), todoRecord({ isDone: true })], { tags: [tag] });
    const ids = store.snapshot.todos.map((todo) => todo.id);
    expect(store.setTodosPriority(ids, 3.6)).toBe(1);
    expect(store.undoNotice).toEqual({ title: '已更新 1 项优先级', detail: '高优先级' });
    expect(store.updateTodosTag(ids, 'missing', true)).toBe(0);
    expect(store.updateTodosTag(ids, tag.id, true)).toBe(2);
    expect(store.undoNotice).toEqual({ title: '已添加标签', detail: '家务 · 2 项' });
    expect(store.updateTodosTag(ids.slice(0, 1), tag.id, false)).toBe(1);
    expect(store.undoNotice).toEqual({ title: '已移除标签', detail: '家务 · 1 项' });
    expect(store.snapshot.todos.map((todo) => todo.tagIds.length)).toEqual([0, 1, 0]);
  });

  it('trashes done to-dos too, while completing skips them', async () => {
    const store = await boardWith([todoRecord(), todoRecord({ isDone: true })]);
    const ids = store.snapshot.todos.map((todo) => todo.id);
    expect(store.completeTodos(ids)).toBe(1);
    expect(store.trashTodos(ids)).toBe(2);
    expect(store.undoNotice).toEqual({ title: '已将 2 项移至回收站', detail: '需要时可从回收站恢复' });
    expect(new Set(store.snapshot.todos.map((todo) => todo.deletedAt)).size).toBe(1);
  });

  it('undoes a batch completion with exactly the occurrences it spawned', async () => {
    const store = await boardWith([todoRecord({ dueDate: today, repeatRule: 'weekly' }), todoRecord({ dueDate: today })]);
    const ids = store.snapshot.todos.map((todo) => todo.id);
    expect(store.completeTodos(ids)).toBe(2);
    expect(store.undoNotice).toEqual({ title: '已完成 2 项待办', detail: '可撤销本次批量操作' });
    expect(store.completionToastTodoId).toBeNull();
    expect(store.snapshot.todos).toHaveLength(3);
    const addedMeanwhile = store.addTodoWithDetails(request({ title: '新的' }))!;
    store.undoLastAction();
    expect(store.snapshot.todos.map((todo) => [todo.id, todo.isDone])).toEqual([
      [ids[0], false],
      [ids[1], false],
      [addedMeanwhile.id, false],
    ]);
  });
});

describe('deleting for good', () => {
  it('removes the to-do with its advanced reminders and drops a pending undo', async () => {
    const store = await boardWith([todoRecord(), todoRecord()]);
    const [gone, kept] = store.snapshot.todos.map((todo) => todo.id) as [string, string];
    store.snapshot.advancedReminders = [reminderRecord({ todoId: gone }), reminderRecord({ todoId: kept })];
    store.deleteTodo(gone);
    store.permanentlyDeleteTodo(gone);
    expect(store.undoNotice).toBeNull();
    store.undoLastAction();
    expect(store.snapshot.todos.map((todo) => todo.id)).toEqual([kept]);
    expect(store.snapshot.advancedReminders.map((reminder) => reminder.todoId)).toEqual([kept]);
  });

  it('empties the trash with the reminders of what it held', async () => {
    const store = await boardWith([todoRecord({ deletedAt: today }), todoRecord()]);
    const [trashed, live] = store.snapshot.todos.map((todo) => todo.id) as [string, string];
    store.snapshot.advancedReminders = [reminderRecord({ todoId: trashed }), reminderRecord({ todoId: live })];
    store.emptyTodoTrash();
    expect(store.snapshot.todos.map((todo) => todo.id)).toEqual([live]);
    expect(store.snapshot.advancedReminders.map((reminder) => reminder.todoId)).toEqual([live]);
    store.restoreTodo(live);
    expect(store.snapshot.todos[0]!.deletedAt).toBeNull();
  });
});

describe('editing', () => {
  it('keeps the repeat series in step with the rule', async () => {
    const store = await boardWith([todoRecord({ repeatParentId: 'parent' })]);
    const todo = store.snapshot.todos[0]!;
    store.updateTodo(todo, { repeatRule: 'after-week' });
    const series = todo.repeatSeriesId;
    expect(series).not.toBeNull();
    store.updateTodo(todo, { repeatRule: 'daily' });
    expect(todo.repeatSeriesId).toBe(series);
    store.updateTodo(todo, { repeatRule: null });
    expect(todo).toMatchObject({ repeatSeriesId: null, repeatParentId: null });
  });

  it('returns a fired reminder to waiting when a new one is set', async () => {
    const store = await boardWith([todoRecord({ remindAt: '2025-03-12T09:00:00.000', reminderFired: true })]);
    const todo = store.snapshot.todos[0]!;
    store.updateTodo(todo, { remindAt: '2025-03-12T11:00:00.000', dueDate: today });
    expect(todo).toMatchObject({ remindAt: '2025-03-12T11:00:00.000', dueDate: today, reminderFired: false });
    expect(await savesAfter(420)).toBe(true);
  });

  it('adds, ticks and deletes steps', async () => {
    const store = await boardWith([todoRecord()]);
    const todo = store.snapshot.todos[0]!;
    store.addTodoStep(todo, '  ');
    store.addTodoStep(todo, ' 买票 ');
    const step = todo.steps[0]!;
    expect(todo.steps).toEqual([{ id: step.id, title: '买票', isDone: false }]);
    store.toggleTodoStep(todo, step.id);
    expect(step.isDone).toBe(true);
    store.deleteTodoStep(todo, step.id);
    expect(todo.steps).toEqual([]);
  });

  it('toggles existing tags only', async () => {
    const tag = tagRecord();
    const store = await boardWith([todoRecord({ tagIds: ['stale'] })], { tags: [tag] });
    const todo = store.snapshot.todos[0]!;
    store.toggleTag(todo, 'missing');
    store.toggleTag(todo, tag.id);
    store.toggleTag(todo, 'stale');
    expect(todo.tagIds).toEqual([tag.id]);
  });

  it('reorders the visible open list by position', async () => {
    const store = await boardWith([0, 1, 2, 3].map((sortOrder) => todoRecord({ sortOrder, dueDate: today })));
    const [a, b, c, d] = store.openTodos.map((todo) => todo.id) as [string, string, string, string];
    store.reorderTodo(a, c);
    expect(store.openTodos.map((todo) => todo.id)).toEqual([b, c, a, d]);
    store.reorderTodo(d, b);
    expect(store.openTodos.map((todo) => todo.id)).toEqual([d, b, c, a]);
    expect(store.openTodos.map((todo) => todo.sortOrder)).toEqual([0, 1, 2, 3]);
    store.reorderTodo(a, 'missing');
    expect(store.openTodos.map((todo) => todo.id)).toEqual([d, b, c, a]);
  });

  it('reorders a week day other than the selected one within that day only', async () => {
    const thursday = '2025-03-13T00:00:00';
    const store = await boardWith([
      todoRecord({ sortOrder: 0, dueDate: thursday }),
      todoRecord({ sortOrder: 1, dueDate: thursday }),
      todoRecord({ sortOrder: 2, dueDate: today }),
    ]);
    store.setBoardScope('week');
    const dayIds = (key: string) => store.weekTodoGroups.find((g) => g.key === key)!.openTodos.map((t) => t.id);
    const [a, b] = dayIds('2025-03-13') as [string, string];
    const [w] = dayIds('2025-03-12') as [string];
    store.reorderTodo(b, a);
    expect(dayIds('2025-03-13')).toEqual([b, a]);
    store.reorderTodo(w, b);
    expect([dayIds('2025-03-12'), dayIds('2025-03-13')]).toEqual([[w], [b, a]]);
  });
});
