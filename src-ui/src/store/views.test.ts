import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { categoryRecord, storedSnapshot, todoRecord } from '@/testing/records';
import type { TodoRecord } from '@/types/snapshot';
import { useAppStore } from './app';
import { normalizeLoadedSnapshot } from './normalize';

// Wednesday 6 March 2024, mid-morning.
const today = new Date(2024, 2, 6, 10, 0);
const due = (key: string) => `${key}T00:00:00`;

function storeWith(todos: TodoRecord[], categories = storedSnapshot().categories) {
  const store = useAppStore();
  store.snapshot = normalizeLoadedSnapshot(storedSnapshot({ todos, categories }));
  return store;
}

const titles = (todos: readonly TodoRecord[]) => todos.map((t) => t.title);

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers({ now: today });
});
afterEach(() => vi.useRealTimers());

describe('today scope', () => {
  it('lists open to-dos due today or earlier; undated ones only under the undated filter', () => {
    const store = storeWith([
      todoRecord({ title: 'yesterday', dueDate: due('2024-03-05'), sortOrder: 2 }),
      todoRecord({ title: 'today', dueDate: due('2024-03-06'), sortOrder: 1 }),
      todoRecord({ title: 'tomorrow', dueDate: due('2024-03-07') }),
      todoRecord({ title: 'undated' }),
      todoRecord({ title: 'trashed', dueDate: due('2024-03-06'), deletedAt: '2024-03-06T08:00:00.000' }),
    ]);
    expect(titles(store.openTodos)).toEqual(['today', 'yesterday']);
    expect(titles(store.unplannedTodos)).toEqual(['undated']);
    expect(titles(store.trashedTodos)).toEqual(['trashed']);
    store.listFilter = 'undated';
    expect(store.isTodoFilterActive).toBe(true);
    expect(titles(store.openTodos)).toEqual(['undated']);
    expect(store.boardTitle).toBe('今天');
    expect(store.periodHint).toBe('还剩 3 项');
  });

  it('counts the overdue rows it shows in the hint and the progress', () => {
    const overdue = (title: string) => todoRecord({ title, dueDate: due('2024-03-01') });
    const store = storeWith([
      overdue('a'), overdue('b'), overdue('c'),
      todoRecord({ title: 'done long ago', dueDate: due('2024-03-01'), isDone: true, completedAt: '2024-03-01T09:00:00.000' }),
    ]);
    expect(titles(store.openTodos)).toEqual(['a', 'b', 'c']);
    expect(titles(store.periodTodos)).toEqual(['a', 'b', 'c']);
    expect(store.periodHint).toBe('还剩 3 项');
    store.toggleTodo(store.openTodos[0]!);
    expect(store.periodProgress).toBeCloseTo(1 / 3);
  });

  it('counts a to-do due last week and done today on both days', () => {
    const store = storeWith([
      todoRecord({ title: 'late', dueDate: due('2024-02-28'), isDone: true, completedAt: '2024-03-06T09:00:00.000' }),
      todoRecord({ title: 'earlier', dueDate: due('2024-03-06'), isDone: true, completedAt: '2024-03-06T08:00:00.000' }),
    ]);
    expect(titles(store.completedTodos)).toEqual(['late', 'earlier']);
    expect(titles(store.periodTodos)).toEqual(['late', 'earlier']);
    expect(store.periodHint).toBe('事项已全部完成');
    store.setBoardScope('month');
    store.movePeriod(-1);
    const cell = (key: string) => store.monthDays.find((d) => d.key === key)!;
    expect([cell('2024-02-28').doneCount, cell('2024-03-06').doneCount]).toEqual([1, 2]);
  });

  it('follows edits of the due day and the completion time of a to-do already listed', () => {
    const store = storeWith([todoRecord({ title: 'moving', dueDate: due('2024-03-06') })]);
    expect(titles(store.openTodos)).toEqual(['moving']);
    const moving = store.snapshot.todos[0]!;
    moving.dueDate = due('2024-03-07');
    expect(titles(store.openTodos)).toEqual([]);
    moving.dueDate = due('2024-03-01');
    Object.assign(moving, { isDone: true, completedAt: '2024-03-05T09:00:00.000' });
    expect(titles(store.completedTodos)).toEqual([]);
    moving.completedAt = '2024-03-06T09:00:00.000';
    expect(titles(store.completedTodos)).toEqual(['moving']);
  });

  it('gives progress 0 and the starting hint for an empty day', () => {
    const store = storeWith([]);
    expect(store.periodProgress).toBe(0);
    expect(store.periodHint).toBe('从一条待办开始');
  });
});

describe('week and month scopes', () => {
  it('lists the selected day while the groups hold the whole week', () => {
    const store = storeWith([
      todoRecord({ title: 'monday', dueDate: due('2024-03-04') }),
      todoRecord({ title: 'sunday', dueDate: due('2024-03-10'), isDone: true, completedAt: '2024-03-10T12:00:00.000' }),
      todoRecord({ title: 'next monday', dueDate: due('2024-03-11') }),
    ]);
    store.setBoardScope('week');
    expect(store.boardTitle).toBe('本周');
    expect(store.boardSubtitle).toBe('3/4 – 3/10');
    expect(titles(store.openTodos)).toEqual([]);
    store.selectDate('2024-03-04');
    expect(titles(store.openTodos)).toEqual(['monday']);
    expect(store.weekTodoGroups.map((g) => [g.key, titles(g.openTodos), titles(g.completedTodos)])).toEqual([
      ['2024-03-04', ['monday'], []], ['2024-03-05', [], []], ['2024-03-06', [], []], ['2024-03-07', [], []],
      ['2024-03-08', [], []], ['2024-03-09', [], []], ['2024-03-10', [], ['sunday']],
    ]);
    expect(store.weekDays.find((d) => d.isToday)?.key).toBe('2024-03-06');
    expect(store.periodProgress).toBe(0.5);
  });

  it.each([
    ['2024-04-15', '2024-04-01'], // 1 April is a Monday
    ['2024-09-15', '2024-08-26'], // 1 September is a Sunday
    ['2024-02-29', '2024-01-29'],
  ])('builds 42 cells for the month of %s, from %s', (anchor, first) => {
    const store = storeWith([]);
    store.setBoardScope('month');
    store.periodAnchor = anchor;
    expect(store.monthDays).toHaveLength(42);
    expect(store.monthDays[0]!.key).toBe(first);
    expect(store.monthDays.filter((d) => d.inPeriod)[0]!.key).toBe(`${anchor.slice(0, 8)}01`);
  });

  it('moves by month to the first day and by week to the same weekday', () => {
    const store = storeWith([]);
    store.setBoardScope('month');
    store.periodAnchor = '2024-01-31';
    store.movePeriod(1);
    expect([store.periodAnchor, store.selectedDate, store.boardTitle, store.boardSubtitle]).toEqual([
      '2024-02-01', '2024-02-01', '2月', '2024年2月',
    ]);
    store.setBoardScope('week');
    store.movePeriod(-1);
    expect([store.periodAnchor, store.selectedDate]).toEqual(['2024-02-28', '2024-02-26']);
    expect(store.settings.boardScope).toBe(1);
  });

  it('counts only the to-dos due within the month', () => {
    const store = storeWith([
      todoRecord({ dueDate: due('2024-02-29') }),
      todoRecord({ dueDate: due('2024-03-31'), isDone: true }),
      todoRecord({ dueDate: due('2024-04-01') }),
      todoRecord(),
    ]);
    store.setBoardScope('month');
    expect([store.periodDone, store.periodTodos.length]).toEqual([1, 1]);
  });
});

describe('boards', () => {
  it('falls back to the to-do board for an archived or unknown active board', () => {
    const archived = categoryRecord({ isArchived: true, title: '旧' });
    const store = storeWith([], [...storedSnapshot().categories, archived]);
    const board = store.todoCategory!;
    for (const id of [archived.id, 'gone']) {
      store.settings.activeCategoryId = id;
      expect(store.activeCategory?.id).toBe(board.id);
    }
    expect(store.archivedCategories.map((c) => c.id)).toEqual([archived.id]);
  });

  it('shows no to-dos while a note is active', () => {
    const note = categoryRecord({ title: '读书笔记', sortOrder: 4 });
    const store = storeWith([todoRecord({ dueDate: due('2024-03-06') })], [...storedSnapshot().categories, note]);
    store.activateCategory(note.id);
    expect(store.isTodoMode).toBe(false);
    expect([store.openTodos, store.periodTodos, store.completedTodos]).toEqual([[], [], []]);
    expect([store.boardTitle, store.boardSubtitle]).toEqual(['读书笔记', '']);
    expect(store.activeNoteCategories.map((c) => c.title)).toEqual(['便签', '读书笔记']);
  });

  it('refuses to activate an archived board and closes the drawers otherwise', () => {
    const archived = categoryRecord({ isArchived: true });
    const store = storeWith([], [...storedSnapshot().categories, archived]);
    const before = store.settings.activeCategoryId;
    store.activateCategory(archived.id);
    expect(store.settings.activeCategoryId).toBe(before);
    store.openGlobalOverlay('unplanned');
    store.activateCategory(store.activeNoteCategories[0]!.id);
    expect(store.unplannedOpen).toBe(false);
  });
});

describe('locating a to-do', () => {
  it.each([
    ['due in two months', { dueDate: due('2024-05-20') }, 'month', '2024-05-20', 'open'],
    ['open and undated', {}, 'today', '2024-03-06', 'undated'],
    ['open and overdue', { dueDate: due('2024-03-01') }, 'today', '2024-03-06', 'open'],
    ['done and overdue', { dueDate: due('2024-03-01'), isDone: true }, 'month', '2024-03-01', 'open'],
  ])('%s', (_, fields, scope, selected, filter) => {
    const note = categoryRecord();
    const todo = todoRecord(fields);
    const store = storeWith([todo], [...storedSnapshot().categories, note]);
    store.activateCategory(note.id);
    store.locateTodo(store.snapshot.todos[0]!);
    expect([store.isTodoMode, store.boardScope, store.selectedDate, store.listFilter]).toEqual([true, scope, selected, filter]);
    expect(store.focusedTodoId).toBe(todo.id);
    expect(store.completedExpanded).toBe(todo.isDone);
    store.clearTodoFocus('other');
    expect(store.focusedTodoId).toBe(todo.id);
    store.clearTodoFocus();
    expect(store.focusedTodoId).toBeNull();
  });
});

describe('week report', () => {
  it('lists each day with its to-dos in list order and the tally', () => {
    const store = storeWith([
      todoRecord({ title: '周会', dueDate: due('2024-03-04'), isDone: true, sortOrder: 9 }),
      todoRecord({ title: '交报告', dueDate: due('2024-03-04') }),
      todoRecord({ title: '爬山', dueDate: due('2024-03-10') }),
    ]);
    store.setBoardScope('week');
    expect(store.buildWeekReport()).toBe(
      ['本周待办归纳（3月4日 – 3月10日）', '', '3月4日 周一', '○ 交报告', '✓ 周会', '', '3月10日 周日', '○ 爬山', '', '完成 1 / 3'].join('\n'),
    );
  });

  it('says so when the week is empty', () => {
    const store = storeWith([]);
    store.setBoardScope('week');
    expect(store.buildWeekReport()).toBe(['本周待办归纳（3月4日 – 3月10日）', '', '本周暂无待办。', '', '完成 0 / 0'].join('\n'));
  });
});

describe('overlays', () => {
  it('keeps one keyed overlay open and closes the menus', () => {
    const store = storeWith([]);
    store.openGlobalOverlay('trash');
    store.appMenuOpen = true;
    store.addMenuOpen = true;
    store.openTodoMenuId = 'x';
    store.openGlobalOverlay('search');
    expect([store.searchOpen, store.trashOpen, store.appMenuOpen, store.addMenuOpen, store.openTodoMenuId]).toEqual([
      true, false, false, false, null,
    ]);
    store.closeGlobalOverlays();
    expect(store.searchOpen).toBe(false);
  });
});
