// Derived views of the store: what the board shows for the active category, scope and day, and
// the navigation actions that change it. Each getter sorts a copy; the snapshot keeps its order.
import { computed } from 'vue';
import type { CategoryRecord, TodoRecord } from '@/types/snapshot';
import {
  addDays, formatMonthDay, parseDateKey, startOfWeek, toDateKey, todayKey,
} from '@/utils/date';
import { compareText, inListOrder } from '@/utils/order';
import type { BoardScope, StoreCore } from './core';
import { firstNoteTitle, noteBoardKind, todoBoardKind } from './defaults';
import { plainList } from './snapshotChanges';
import type { TodoEntry } from './todoEntries';

export interface CalendarDay {
  key: string;
  date: Date;
  inPeriod: boolean;
  isToday: boolean;
  isSelected: boolean;
  openCount: number;
  doneCount: number;
}

export interface WeekDayGroup extends CalendarDay {
  openTodos: TodoRecord[];
  completedTodos: TodoRecord[];
}

const monthGridDays = 42;
const weekdayNames = '日一二三四五六';
const settingsScope: Record<BoardScope, number> = { today: 0, week: 1, month: 2 };

/** Latest first; a missing value sorts last. */
function latestFirst<T>(field: (item: T) => string | null | undefined) {
  return (a: T, b: T): number => {
    const left = field(a);
    const right = field(b);
    if (!left || !right) return (left ? 0 : 1) - (right ? 0 : 1);
    return compareText(right, left);
  };
}

const byCompletedLatest = latestFirst<TodoEntry>((entry) => entry.completedAt);

function todosOf(entries: TodoEntry[]): TodoRecord[] {
  return entries.map((entry) => entry.todo);
}

function dueKeyOf(todo: TodoRecord): string {
  return toDateKey(todo.dueDate);
}

function monthPrefixOf(key: string): string {
  return key.slice(0, 8);
}

export function useBoardViews(core: StoreCore) {
  const { snapshot, settings, boardScope, selectedDate, periodAnchor, listFilter } = core;

  const todoCategory = computed<CategoryRecord | null>(
    () => snapshot.value.categories.find((c) => c.kind === todoBoardKind && !c.isArchived) ?? null,
  );
  const activeNoteCategories = computed(() =>
    snapshot.value.categories.filter((c) => c.kind === noteBoardKind && !c.isArchived).sort(inListOrder),
  );
  const archivedCategories = computed(() =>
    snapshot.value.categories
      .filter((c) => c.kind === noteBoardKind && c.isArchived)
      .sort(latestFirst((c) => c.archivedAt)),
  );
  const activeCategory = computed<CategoryRecord | null>(() => {
    const id = settings.value.activeCategoryId;
    const named = snapshot.value.categories.find((c) => c.id === id && !c.isArchived);
    return named ?? todoCategory.value ?? activeNoteCategories.value[0] ?? null;
  });
  const isTodoMode = computed(() => activeCategory.value?.kind === todoBoardKind);

  /**
   * Every to-do's entry, the trashed ones too, in stored order. It follows the to-dos through
   * their revision, not through reactive reads of each one.
   */
  const allTodoEntries = computed(() => {
    void core.todosRevision.value;
    return core.todoEntriesOf(plainList(snapshot.value.todos));
  });

  /** Whether an entry is a live to-do of the active to-do board; none is while a note is shown. */
  const onActiveBoard = computed<(entry: TodoEntry) => boolean>(() => {
    const board = activeCategory.value;
    if (!board || board.kind !== todoBoardKind) return () => false;
    // Read once: a reactive read for every to-do would cost more than the whole filter.
    const boardId = board.id;
    return (e) => e.deletedAt === null && (e.categoryId === boardId || !e.categoryId);
  });

  /** Live to-dos of the active to-do board, in stored order. */
  const activeEntries = computed<TodoEntry[]>(() => allTodoEntries.value.filter(onActiveBoard.value));

  /** The same in list order, kept sorted across edits that move no to-do. */
  const activeEntriesInListOrder = computed<TodoEntry[]>(() => {
    void core.todosRevision.value;
    return core.todoEntriesInListOrderOf(plainList(snapshot.value.todos)).filter(onActiveBoard.value);
  });

  const trashedTodos = computed(() =>
    todosOf(allTodoEntries.value.filter((e) => e.deletedAt !== null).sort(latestFirst((e) => e.deletedAt))),
  );
  const unplannedTodos = computed(() =>
    todosOf(activeEntriesInListOrder.value.filter((e) => !e.isDone && !e.due)),
  );
  const openTodos = computed(() => {
    const today = core.today.value;
    const selected = selectedDate.value;
    const open = activeEntriesInListOrder.value.filter((e) => !e.isDone);
    const shown =
      boardScope.value !== 'today'
        ? open.filter((e) => e.due === selected)
        : listFilter.value === 'undated'
          ? open.filter((e) => !e.due)
          : open.filter((e) => e.due !== '' && e.due <= today);
    return todosOf(shown);
  });
  const completedTodos = computed(() => {
    const day = boardScope.value === 'today' ? core.today.value : selectedDate.value;
    return todosOf(
      activeEntries.value.filter((e) => e.isDone && (e.done === day || e.due === day)).sort(byCompletedLatest),
    );
  });
  const isTodoFilterActive = computed(() => boardScope.value === 'today' && listFilter.value !== 'open');

  const weekStart = computed(() => startOfWeek(parseDateKey(periodAnchor.value)));

  const periodEntries = computed(() => {
    const entries = activeEntries.value;
    if (boardScope.value === 'week') {
      const monday = toDateKey(weekStart.value);
      const sunday = toDateKey(addDays(weekStart.value, 6));
      return entries.filter((e) => e.due !== '' && e.due >= monday && e.due <= sunday);
    }
    if (boardScope.value === 'month') {
      const month = monthPrefixOf(periodAnchor.value);
      return entries.filter((e) => e.due !== '' && monthPrefixOf(e.due) === month);
    }
    // Open overdue to-dos stay on today's list, so they count in today's figures too.
    const today = core.today.value;
    return entries.filter((e) => !e.due || e.due === today || e.done === today || (!e.isDone && e.due < today));
  });
  const periodTodos = computed(() => todosOf(periodEntries.value));
  /** The number of `periodTodos`, counted without making the live to-do of each. */
  const periodTotal = computed(() => periodEntries.value.length);
  const periodDone = computed(() => periodEntries.value.filter((e) => e.isDone).length);
  const periodProgress = computed(() =>
    core.restLoading.value || periodTotal.value === 0 ? 0 : periodDone.value / periodTotal.value,
  );

  const boardTitle = computed(() => {
    const category = activeCategory.value;
    if (category && category.kind === noteBoardKind) return category.title ?? firstNoteTitle;
    if (boardScope.value === 'week') return '本周';
    if (boardScope.value === 'month') return `${parseDateKey(periodAnchor.value).getMonth() + 1}月`;
    return '今天';
  });
  const boardSubtitle = computed(() => {
    if (activeCategory.value?.kind === noteBoardKind) return '';
    if (boardScope.value === 'week') {
      const monday = weekStart.value;
      const sunday = addDays(monday, 6);
      const short = (d: Date) => `${d.getMonth() + 1}/${d.getDate()}`;
      return `${short(monday)} – ${short(sunday)}`;
    }
    if (boardScope.value === 'month') {
      const anchor = parseDateKey(periodAnchor.value);
      return `${anchor.getFullYear()}年${anchor.getMonth() + 1}月`;
    }
    return parseDateKey(core.today.value).toLocaleDateString('zh-CN', { month: 'long', day: 'numeric', weekday: 'short' });
  });
  // While the rest of a large load is on its way, the period's figures (the hint, the progress,
  // the title bar's count) would be counted from the first to-dos alone: they wait for the whole.
  const periodHint = computed(() => {
    if (core.restLoading.value) return '正在打开待办…';
    const total = periodTotal.value;
    if (total === 0) return boardScope.value === 'today' ? '从一条待办开始' : '提前记下计划';
    if (periodDone.value === total) return '事项已全部完成';
    return `还剩 ${total - periodDone.value} 项`;
  });

  /** Open and done counts per day; a to-do due and done on the same day counts once there. */
  const dayCounts = computed(() => {
    const counts = new Map<string, { open: number; done: number }>();
    const count = (key: string, done: boolean) => {
      const entry = counts.get(key) ?? { open: 0, done: 0 };
      if (done) entry.done += 1;
      else entry.open += 1;
      counts.set(key, entry);
    };
    for (const { isDone, due, done } of activeEntries.value) {
      if (due) count(due, isDone);
      if (done && done !== due) count(done, isDone);
    }
    return counts;
  });

  function buildCalendarDay(date: Date, inPeriod: boolean, today: string): CalendarDay {
    const key = toDateKey(date);
    const counts = dayCounts.value.get(key);
    return {
      key,
      date,
      inPeriod,
      isToday: key === today,
      isSelected: key === selectedDate.value,
      openCount: counts?.open ?? 0,
      doneCount: counts?.done ?? 0,
    };
  }

  const weekDays = computed(() => {
    const today = core.today.value;
    return Array.from({ length: 7 }, (_, i) => buildCalendarDay(addDays(weekStart.value, i), true, today));
  });
  const monthDays = computed(() => {
    const anchor = parseDateKey(periodAnchor.value);
    const first = startOfWeek(new Date(anchor.getFullYear(), anchor.getMonth(), 1));
    const today = core.today.value;
    return Array.from({ length: monthGridDays }, (_, i) => {
      const date = addDays(first, i);
      return buildCalendarDay(date, date.getMonth() === anchor.getMonth(), today);
    });
  });
  /** Active to-dos by due day, in stored order. */
  const entriesByDueDay = computed(() => {
    const dueOn = new Map<string, TodoEntry[]>();
    for (const entry of activeEntries.value) {
      if (!entry.due) continue;
      const list = dueOn.get(entry.due);
      if (list) list.push(entry);
      else dueOn.set(entry.due, [entry]);
    }
    return dueOn;
  });
  const weekTodoGroups = computed<WeekDayGroup[]>(() =>
    weekDays.value.map((day) => {
      const entries = entriesByDueDay.value.get(day.key) ?? [];
      return {
        ...day,
        openTodos: todosOf(entries.filter((e) => !e.isDone).sort(inListOrder)),
        completedTodos: todosOf(entries.filter((e) => e.isDone).sort(byCompletedLatest)),
      };
    }),
  );

  function activateCategory(id: string): void {
    const category = snapshot.value.categories.find((c) => c.id === id);
    if (!category || category.isArchived) return;
    settings.value.activeCategoryId = id;
    core.archiveOpen.value = false;
    core.unplannedOpen.value = false;
    core.scheduleSave();
  }

  function setBoardScope(scope: BoardScope): void {
    boardScope.value = scope;
    if (scope !== 'today') listFilter.value = 'open';
    if (scope !== 'week') core.weekReportOpen.value = false;
    settings.value.boardScope = settingsScope[scope];
    periodAnchor.value = todayKey();
    selectedDate.value = todayKey();
    core.scheduleSave();
  }

  function selectDate(key: string): void {
    selectedDate.value = key;
  }

  function movePeriod(step: number): void {
    const anchor = parseDateKey(periodAnchor.value);
    if (boardScope.value === 'week') {
      const next = addDays(anchor, step * 7);
      periodAnchor.value = toDateKey(next);
      selectedDate.value = toDateKey(startOfWeek(next));
      return;
    }
    const next = toDateKey(new Date(anchor.getFullYear(), anchor.getMonth() + step, 1));
    periodAnchor.value = next;
    selectedDate.value = next;
  }

  function clearTodoFilter(): void {
    listFilter.value = 'open';
  }

  function locateTodo(todo: TodoRecord): void {
    const board = todoCategory.value;
    activateCategory(board ? board.id : todo.categoryId);
    clearTodoFilter();
    const due = dueKeyOf(todo);
    if (!due || (!todo.isDone && due <= todayKey())) {
      setBoardScope('today');
      if (!todo.isDone && !due) listFilter.value = 'undated';
    } else {
      boardScope.value = 'month';
      settings.value.boardScope = settingsScope.month;
      periodAnchor.value = due;
      selectedDate.value = due;
      core.scheduleSave();
    }
    core.completedExpanded.value = todo.isDone;
    core.focusedTodoId.value = todo.id;
  }

  function clearTodoFocus(id?: string): void {
    if (id === undefined || id === core.focusedTodoId.value) core.focusedTodoId.value = null;
  }

  /** Plain text of the anchor week, day by day in list order (as the board shows them), for copying. */
  function buildWeekReport(): string {
    const monday = weekStart.value;
    const lines = [`本周待办归纳（${formatMonthDay(monday)} – ${formatMonthDay(addDays(monday, 6))}）`, ''];
    let anyDay = false;
    for (let i = 0; i < 7; i += 1) {
      const day = addDays(monday, i);
      const entries = entriesByDueDay.value.get(toDateKey(day));
      if (!entries) continue;
      anyDay = true;
      lines.push(`${formatMonthDay(day)} 周${weekdayNames[day.getDay()]}`);
      for (const { todo, isDone } of [...entries].sort(inListOrder)) lines.push(`${isDone ? '✓' : '○'} ${todo.title}`);
      lines.push('');
    }
    if (!anyDay) lines.push('本周暂无待办。', '');
    lines.push(`完成 ${periodDone.value} / ${periodTotal.value}`);
    return lines.join('\n');
  }

  return {
    allTodoEntries,
    todoCategory,
    activeNoteCategories,
    archivedCategories,
    activeCategory,
    isTodoMode,
    trashedTodos,
    unplannedTodos,
    openTodos,
    completedTodos,
    isTodoFilterActive,
    periodTodos,
    periodTotal,
    periodDone,
    periodProgress,
    boardTitle,
    boardSubtitle,
    periodHint,
    weekDays,
    weekTodoGroups,
    monthDays,
    activateCategory,
    setBoardScope,
    selectDate,
    movePeriod,
    locateTodo,
    clearTodoFocus,
    clearTodoFilter,
    buildWeekReport,
  };
}

export type BoardViews = ReturnType<typeof useBoardViews>;
