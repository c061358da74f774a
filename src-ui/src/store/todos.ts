// To-do edits: adding, completing with repeats, editing, steps and tags, the trash, batch actions
// of the undated drawer, reordering, and the undo, completion and celebration toasts.
import { toRaw } from 'vue';
import type { RepeatRule, TodoRecord } from '@/types/snapshot';
import {
  addDays, dueTextOf, formatMonthDay, newId, nowTimestamp, parseDateKey, timeOf, toDateKey, toLocalTimestamp, todayKey,
} from '@/utils/date';
import { isLiveOpen } from './defaults';
import type { StoreContext } from './context';
import { priorityOf } from './normalize';
import { priorityLabel } from './priorities';
import { appendRecord, cloneRecord, firstSortOrder, moveBefore, nextSortOrder, removeWhere } from './ordering';
import { reanchorAdvancedReminders } from './reminders';
import { repeatRules } from './snapshotRules';
import { nextOccurrenceDate } from './repeat';
import type { TodoEntry } from './todoEntries';
import type { QuickAddRequest } from '@/quickAdd/messages';
import { createTagIn, findTagNamed } from './tags';
import { trimWhiteSpace, visibleTitle } from '@/utils/text';

/** The fields the views change through `updateTodo`. */
export type TodoPatch = Partial<Pick<TodoRecord, 'title' | 'notes' | 'dueDate' | 'remindAt' | 'priority' | 'repeatRule'>>;

const undoNoticeMs = 5_000;
const completionToastMs = 5_000;
const celebrationMs = 2_600;
const dayMs = 86_400_000;

const untitledTodo = '未命名待办';

type Timer = ReturnType<typeof setTimeout> | undefined;

/** The tag ids of the request that exist, then those of its tag names (created when new), once each. */
function requestTagIds(ctx: StoreContext, request: QuickAddRequest): string[] {
  const tags = ctx.snapshot.value.tags;
  const known = new Set(tags.map((tag) => tag.id));
  const ids = request.tagIds.filter((id) => known.has(id));
  const names = new Set((request.tagNames ?? []).map(trimWhiteSpace).filter(Boolean));
  for (const name of names) {
    const tag = findTagNamed(tags, name) ?? createTagIn(ctx, name);
    if (tag) ids.push(tag.id);
  }
  return [...new Set(ids)];
}

/** Creates a to-do first in the list of the to-do board; null for a blank title or no board. */
export function createTodoFromRequest(ctx: StoreContext, request: QuickAddRequest): TodoRecord | null {
  const title = visibleTitle(request.title);
  const board = ctx.todoCategory.value;
  if (!title || !board) return null;
  const todos = ctx.snapshot.value.todos;
  const repeatRule = repeatRules.includes(request.repeatRule as RepeatRule) ? request.repeatRule ?? null : null;
  const todo: TodoRecord = {
    id: newId(),
    title,
    isDone: false,
    createdAt: nowTimestamp(),
    completedAt: null,
    dueDate: request.dueDate,
    remindAt: request.remindAt,
    reminderFired: false,
    notes: '',
    sortOrder: firstSortOrder(ctx.allTodoEntries.value),
    priority: priorityOf(request.priority),
    categoryId: board.id,
    tagIds: requestTagIds(ctx, request),
    repeatRule,
    repeatSeriesId: repeatRule ? newId() : null,
    repeatParentId: null,
    steps: [],
    deletedAt: null,
  };
  ctx.scheduleSave();
  return appendRecord(todos, todo);
}

/**
 * The reminder moved by as many calendar days as the due day moved, at the same clock time (a
 * daylight-saving change between them moves no reminder by an hour); null when either does not
 * read as a time.
 */
function shiftedReminder(todo: TodoRecord, nextDayKey: string): string | null {
  const dueKey = toDateKey(todo.dueDate);
  const remind = timeOf(todo.remindAt);
  if (!dueKey || remind === null) return null;
  const days = Math.round((parseDateKey(nextDayKey).getTime() - parseDateKey(dueKey).getTime()) / dayMs);
  return toLocalTimestamp(addDays(new Date(remind), days));
}

/** Appends the next occurrence of a just-completed repeating to-do; returns it, or null when none was made. */
function spawnNextOccurrence(ctx: StoreContext, todo: TodoRecord): TodoRecord | null {
  const nextDay = nextOccurrenceDate(todo);
  if (!nextDay) return null;
  const seriesId = todo.repeatSeriesId ?? (todo.repeatSeriesId = newId());
  const todos = ctx.snapshot.value.todos;
  const entries = ctx.allTodoEntries.value;
  const completed = toRaw(todo);
  const exists = entries.some(
    (each) => each.repeatSeriesId === seriesId && each.source !== completed && isLiveOpen(each) && each.due === nextDay,
  );
  if (exists) return null;
  const copy: TodoRecord = {
    ...cloneRecord(todo),
    id: newId(),
    isDone: false,
    completedAt: null,
    dueDate: dueTextOf(nextDay),
    remindAt: shiftedReminder(todo, nextDay),
    reminderFired: false,
    repeatSeriesId: seriesId,
    repeatParentId: todo.id,
    steps: todo.steps.map((step) => ({ id: newId(), title: step.title, isDone: false })),
    createdAt: nowTimestamp(),
    sortOrder: nextSortOrder(entries),
    deletedAt: null,
  };
  return appendRecord(todos, copy);
}

export function useTodoActions(ctx: StoreContext) {
  let pendingUndo: (() => void) | null = null;
  let undoTimer: Timer;
  let completionToastTimer: Timer;
  let celebrationTimer: Timer;

  // An undo puts back copies of to-dos taken from data that a restore or an import has replaced.
  ctx.onSnapshotReplaced(() => {
    clearUndoNotice();
    hideCompletionToast();
  });

  const todos = () => ctx.snapshot.value.todos;
  // Actions look to-dos up and walk the list in its entries, plain values the views keep current:
  // a walk through the reactive list costs tens of milliseconds with tens of thousands of to-dos.
  const findTodo = ctx.todoById;
  const entries = () => ctx.allTodoEntries.value;

  /** The named to-dos that qualify, in stored order, each once. */
  function namedTodos(ids: readonly string[], qualifies: (todo: TodoRecord) => boolean): TodoRecord[] {
    const named = new Set(ids);
    return entries()
      .filter((entry) => named.has(entry.id) && qualifies(entry.todo))
      .map((entry) => entry.todo);
  }

  /** Takes the to-dos whose entries match out of the list; their ids. */
  function removeTodosWhere(matches: (entry: TodoEntry) => boolean): Set<string> {
    const gone = entries().filter(matches);
    const records = new Set(gone.map((entry) => entry.source));
    if (records.size > 0) removeWhere(todos(), (todo) => records.has(todo));
    return new Set(gone.map((entry) => entry.id));
  }

  function hideCelebration(): void {
    clearTimeout(celebrationTimer);
    ctx.celebrationVisible.value = false;
  }

  function hideCompletionToast(): void {
    clearTimeout(completionToastTimer);
    ctx.completionToastTodoId.value = null;
  }

  function clearUndoNotice(): void {
    clearTimeout(undoTimer);
    ctx.undoNotice.value = null;
    pendingUndo = null;
  }

  function showUndoNotice(title: string, detail: string, undo: () => void): void {
    hideCelebration();
    hideCompletionToast();
    clearUndoNotice();
    ctx.undoNotice.value = { title, detail };
    pendingUndo = undo;
    undoTimer = setTimeout(clearUndoNotice, undoNoticeMs);
  }

  function showCelebration(): void {
    clearUndoNotice();
    hideCompletionToast();
    ctx.celebrationVisible.value = true;
    clearTimeout(celebrationTimer);
    celebrationTimer = setTimeout(hideCelebration, celebrationMs);
  }

  function showCompletionToast(todoId: string): void {
    clearUndoNotice();
    hideCelebration();
    ctx.completionToastTodoId.value = todoId;
    clearTimeout(completionToastTimer);
    completionToastTimer = setTimeout(hideCompletionToast, completionToastMs);
  }

  function undoLastAction(): void {
    const undo = pendingUndo;
    clearUndoNotice();
    undo?.();
  }

  /**
   * Puts saved copies back (overwriting or re-adding) after removing the listed ids. Tags deleted
   * since the copy was taken are dropped from it: a to-do may only name existing tags.
   */
  function restoreTodoCopies(copies: readonly TodoRecord[], removeIds: readonly string[] = []): void {
    const list = todos();
    if (removeIds.length > 0) {
      const removed = new Set(removeIds);
      removeTodosWhere((entry) => removed.has(entry.id));
    }
    const tagIds = new Set(ctx.snapshot.value.tags.map((tag) => tag.id));
    const wanted = new Set(copies.map((copy) => copy.id));
    const indexById = new Map<string, number>();
    entries().forEach((entry, index) => {
      if (wanted.has(entry.id)) indexById.set(entry.id, index);
    });
    for (const copy of copies) {
      const restored = { ...cloneRecord(copy), tagIds: copy.tagIds.filter((id) => tagIds.has(id)) };
      const index = indexById.get(copy.id);
      if (index === undefined) list.push(restored);
      else list[index] = restored;
    }
    ctx.scheduleSave(0);
  }

  function addTodoWithDetails(request: QuickAddRequest): TodoRecord | null {
    return createTodoFromRequest(ctx, request);
  }

  /** The day a to-do lands on when its text names none: today, or the day picked on the board. */
  function newTodoDay(): string {
    return ctx.boardScope.value === 'today' ? todayKey() : ctx.selectedDate.value;
  }

  function addTodo(text: string): TodoRecord | null {
    if (!ctx.isTodoMode.value) return null;
    return addTodoWithDetails({
      requestId: newId(), title: text, dueDate: dueTextOf(newTodoDay()), remindAt: null, priority: 0, tagIds: [],
    });
  }

  function toggleTodo(given: TodoRecord): void {
    const todo = findTodo(given.id) ?? given;
    const openBefore = ctx.openTodos.value;
    // Celebrate only the completion that empties today's list, not one made elsewhere.
    const completesList = openBefore.length === 1 && openBefore[0]?.id === todo.id;
    todo.isDone = !todo.isDone;
    todo.completedAt = todo.isDone ? nowTimestamp() : null;
    if (todo.isDone) {
      if (todo.repeatRule) spawnNextOccurrence(ctx, todo);
    } else {
      todo.reminderFired = false;
      // Reopening takes back the occurrence that completing it had spawned.
      const spawned = entries().find((each) => each.repeatParentId === todo.id && !each.isDone);
      if (spawned) removeTodosWhere((each) => each === spawned);
    }
    ctx.scheduleSave();
    if (!todo.isDone) return;
    if (ctx.boardScope.value === 'today' && completesList) showCelebration();
    else if (ctx.settings.value.showCompletionToast !== false) showCompletionToast(todo.id);
  }

  /** Reopens the to-do of the completion toast as it was: a reminder it had shown stays seen. */
  function undoCompletedTodo(): void {
    const id = ctx.completionToastTodoId.value;
    hideCompletionToast();
    const todo = id === null ? undefined : findTodo(id);
    if (!todo?.isDone) return;
    const reminderFired = todo.reminderFired;
    toggleTodo(todo);
    todo.reminderFired = reminderFired;
  }

  function deleteTodo(id: string): void {
    const todo = findTodo(id);
    if (!todo || todo.deletedAt !== null) return;
    const copy = cloneRecord(todo);
    todo.deletedAt = nowTimestamp();
    ctx.openTodoMenuId.value = null;
    ctx.scheduleSave();
    showUndoNotice('已移至回收站', todo.title, () => restoreTodoCopies([copy]));
  }

  function restoreTodo(id: string): void {
    const todo = findTodo(id);
    if (!todo || todo.deletedAt === null) return;
    todo.deletedAt = null;
    ctx.scheduleSave();
  }

  /** Removes to-dos for good, with their advanced reminders; no undo may bring them back. */
  function removeTodosForGood(matches: (entry: TodoEntry) => boolean): void {
    const removed = removeTodosWhere(matches);
    if (removed.size === 0) return;
    clearUndoNotice();
    removeWhere(ctx.snapshot.value.advancedReminders, (reminder) => removed.has(reminder.todoId));
    ctx.scheduleSave();
  }

  function permanentlyDeleteTodo(id: string): void {
    removeTodosForGood((entry) => entry.id === id);
  }

  function emptyTodoTrash(): void {
    removeTodosForGood((entry) => entry.deletedAt !== null);
  }

  function duplicateTodo(todo: TodoRecord): void {
    const copy: TodoRecord = {
      ...cloneRecord(todo),
      id: newId(),
      title: `${todo.title || untitledTodo} 副本`,
      isDone: false,
      completedAt: null,
      createdAt: nowTimestamp(),
      sortOrder: todo.sortOrder + 1,
      deletedAt: null,
    };
    todos().push(copy);
    ctx.scheduleSave();
    showUndoNotice('已创建副本', copy.title, () => restoreTodoCopies([], [copy.id]));
  }

  function updateTodo(todo: TodoRecord, patch: TodoPatch): void {
    Object.assign(todo, patch);
    if ('repeatRule' in patch) {
      if (todo.repeatRule) todo.repeatSeriesId ??= newId();
      else todo.repeatSeriesId = todo.repeatParentId = null;
    }
    if ('remindAt' in patch) {
      todo.reminderFired = false;
      reanchorAdvancedReminders(ctx, todo);
    }
    ctx.scheduleSave();
  }

  /** Runs a batch edit on the qualifying to-dos; the notice and the save come only when one changed. */
  function runBatch(
    targets: TodoRecord[],
    change: (todo: TodoRecord) => void,
    notice: (count: number) => [title: string, detail: string],
    undo: (copies: TodoRecord[]) => void = (copies) => restoreTodoCopies(copies),
  ): number {
    if (targets.length === 0) return 0;
    const copies = targets.map(cloneRecord);
    targets.forEach(change);
    ctx.scheduleSave();
    showUndoNotice(...notice(targets.length), () => undo(copies));
    return targets.length;
  }

  function scheduleTodos(ids: readonly string[], dueDate: string | null): number {
    const hasReminder = (todo: TodoRecord) => todo.remindAt !== null || todo.reminderFired;
    const targets = namedTodos(
      ids,
      (todo) => isLiveOpen(todo) && (todo.dueDate !== dueDate || (dueDate === null && hasReminder(todo))),
    );
    const detail = dueDate === null ? '已移到待安排' : `安排到 ${formatMonthDay(parseDateKey(toDateKey(dueDate)))}`;
    return runBatch(
      targets,
      (todo) => {
        todo.dueDate = dueDate;
        if (dueDate === null) {
          todo.remindAt = null;
          todo.reminderFired = false;
        }
      },
      (count) => [`已更新 ${count} 项日期`, detail],
    );
  }

  function setTodosPriority(ids: readonly string[], priority: number): number {
    const level = priorityOf(priority);
    return runBatch(
      namedTodos(ids, (todo) => isLiveOpen(todo) && todo.priority !== level),
      (todo) => {
        todo.priority = level;
      },
      (count) => [`已更新 ${count} 项优先级`, priorityLabel(level)],
    );
  }

  function updateTodosTag(ids: readonly string[], tagId: string, add: boolean): number {
    const tag = ctx.snapshot.value.tags.find((each) => each.id === tagId);
    if (!tag) return 0;
    return runBatch(
      namedTodos(ids, (todo) => isLiveOpen(todo) && todo.tagIds.includes(tagId) !== add),
      (todo) => {
        todo.tagIds = add ? [...todo.tagIds, tagId] : todo.tagIds.filter((id) => id !== tagId);
      },
      (count) => [add ? '已添加标签' : '已移除标签', `${tag.name} · ${count} 项`],
    );
  }

  function completeTodos(ids: readonly string[]): number {
    const completedAt = nowTimestamp();
    // The undo removes exactly the occurrences this batch spawned, never a to-do added meanwhile.
    const spawnedIds: string[] = [];
    return runBatch(
      namedTodos(ids, isLiveOpen),
      (todo) => {
        todo.isDone = true;
        todo.completedAt = completedAt;
        const spawned = todo.repeatRule ? spawnNextOccurrence(ctx, todo) : null;
        if (spawned) spawnedIds.push(spawned.id);
      },
      (count) => [`已完成 ${count} 项待办`, '可撤销本次批量操作'],
      (copies) => restoreTodoCopies(copies, spawnedIds),
    );
  }

  function trashTodos(ids: readonly string[]): number {
    const deletedAt = nowTimestamp();
    const count = runBatch(
      namedTodos(ids, (todo) => todo.deletedAt === null),
      (todo) => {
        todo.deletedAt = deletedAt;
      },
      (n) => [`已将 ${n} 项移至回收站`, '需要时可从回收站恢复'],
    );
    if (count > 0) ctx.openTodoMenuId.value = null;
    return count;
  }

  function addTodoStep(todo: TodoRecord, title: string): void {
    const trimmed = visibleTitle(title);
    if (!trimmed) return;
    todo.steps.push({ id: newId(), title: trimmed, isDone: false });
    ctx.scheduleSave();
  }

  function toggleTodoStep(todo: TodoRecord, stepId: string): void {
    const step = todo.steps.find((each) => each.id === stepId);
    if (!step) return;
    step.isDone = !step.isDone;
    ctx.scheduleSave();
  }

  function deleteTodoStep(todo: TodoRecord, stepId: string): void {
    if (removeWhere(todo.steps, (step) => step.id === stepId) > 0) ctx.scheduleSave();
  }

  /** Adds or removes a tag; a tag that does not exist (any more) is never added. */
  function toggleTag(todo: TodoRecord, tagId: string): void {
    if (todo.tagIds.includes(tagId)) todo.tagIds = todo.tagIds.filter((id) => id !== tagId);
    else if (ctx.snapshot.value.tags.some((tag) => tag.id === tagId)) todo.tagIds = [...todo.tagIds, tagId];
    else return;
    ctx.scheduleSave();
  }

  /** The open list a dragged row sits in: in the week scope its own day's, not the selected day's. */
  function dragList(draggedId: string): readonly TodoRecord[] {
    if (ctx.boardScope.value !== 'week') return ctx.openTodos.value;
    const group = ctx.weekTodoGroups.value.find((each) => each.openTodos.some((todo) => todo.id === draggedId));
    return group?.openTodos ?? [];
  }

  function reorderTodo(draggedId: string, targetId: string): void {
    const reordered = moveBefore(dragList(draggedId), draggedId, targetId);
    if (!reordered) return;
    reordered.forEach((todo, position) => {
      todo.sortOrder = position;
    });
    ctx.scheduleSave();
  }

  return {
    newTodoDay,
    addTodo,
    addTodoWithDetails,
    toggleTodo,
    undoCompletedTodo,
    undoLastAction,
    showUndoNotice,
    clearUndoNotice,
    deleteTodo,
    restoreTodo,
    permanentlyDeleteTodo,
    emptyTodoTrash,
    duplicateTodo,
    updateTodo,
    scheduleTodos,
    setTodosPriority,
    updateTodosTag,
    completeTodos,
    trashTodos,
    addTodoStep,
    toggleTodoStep,
    deleteTodoStep,
    reorderTodo,
    toggleTag,
  };
}
