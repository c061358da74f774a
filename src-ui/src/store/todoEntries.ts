// The fields of a to-do that the store's lists filter and sort by and its actions look for, read
// once per change of that to-do: an edit of one to-do then re-reads that one only, and each list walks plain values
// instead of several reactive reads of every to-do. Entries are plain values, forgotten when the
// store's change tracker sees their to-do written; nothing reactive is kept per to-do.
import { reactive, toRaw } from 'vue';
import type { TodoRecord } from '@/types/snapshot';
import { toDateKey } from '@/utils/date';
import { inListOrder } from '@/utils/order';

export interface TodoEntry {
  /** The live (reactive) to-do. */
  todo: TodoRecord;
  id: string;
  categoryId: string;
  deletedAt: string | null;
  isDone: boolean;
  /** Day key of the due date, "" when undated. */
  due: string;
  /** Day key of the completion time, "" when none. */
  done: string;
  sortOrder: number;
  createdAt: string;
  completedAt: string | null;
  remindAt: string | null;
  reminderFired: boolean;
  repeatSeriesId: string | null;
  repeatParentId: string | null;
}

const entries = new WeakMap<TodoRecord, TodoEntry>();

function readEntry(todo: TodoRecord, live: TodoRecord): TodoEntry {
  return {
    todo: live,
    id: todo.id,
    categoryId: todo.categoryId,
    deletedAt: todo.deletedAt,
    isDone: todo.isDone,
    due: toDateKey(todo.dueDate),
    done: toDateKey(todo.completedAt),
    sortOrder: todo.sortOrder,
    createdAt: todo.createdAt,
    completedAt: todo.completedAt,
    remindAt: todo.remindAt,
    reminderFired: todo.reminderFired,
    repeatSeriesId: todo.repeatSeriesId,
    repeatParentId: todo.repeatParentId,
  };
}

/** The entry of `todo` (raw or reactive: both name the same to-do), read without tracking. */
export function todoEntry(todo: TodoRecord): TodoEntry {
  const raw = toRaw(todo);
  let entry = entries.get(raw);
  if (!entry) {
    entry = readEntry(raw, reactive(raw) as TodoRecord);
    entries.set(raw, entry);
  }
  return entry;
}

/** Drops the entry of a to-do that was just written; the next read takes its new fields. */
export function forgetTodoEntry(todo: TodoRecord): void {
  entries.delete(toRaw(todo));
}

/** The entries of all to-dos, in stored order. */
export function todoEntries(todos: readonly TodoRecord[]): TodoEntry[] {
  return todos.map((todo) => todoEntry(todo));
}

/** Past this many to-dos written between two reads, reading the list whole is the cheaper way. */
const patchLimit = 16;

/** `entries` with those of the `written` to-dos read again, in a copy, and each entry replaced with its successor. */
function patchedEntries(entries: readonly TodoEntry[], written: ReadonlySet<TodoRecord>) {
  const next = entries.slice();
  const replaced: Array<[before: TodoEntry, after: TodoEntry]> = [];
  for (const todo of written) {
    const live = reactive(todo) as TodoRecord;
    const at = next.findIndex((entry) => entry.todo === live);
    if (at < 0) continue;
    const after = todoEntry(todo);
    replaced.push([next[at] as TodoEntry, after]);
    next[at] = after;
  }
  return { next, replaced };
}

const keepsListPlace = ([before, after]: [TodoEntry, TodoEntry]) =>
  before.sortOrder === after.sortOrder && before.createdAt === after.createdAt;

/** `ordered` with the replaced entries swapped in place, or null when one of them moves. */
function reorderedEntries(ordered: readonly TodoEntry[], replaced: ReadonlyArray<[TodoEntry, TodoEntry]>) {
  if (!replaced.every(keepsListPlace)) return null;
  const next = ordered.slice();
  for (const [before, after] of replaced) next[next.indexOf(before)] = after;
  return next;
}

/**
 * The entries of the store's list of to-dos, in stored order and in list order, told of every
 * write: the list is read whole only when it changed itself (a to-do came, went or moved); an
 * edit of some to-dos replaces just their entries in copies of the last answers, and sorts
 * nothing while their list places stay. With no write the last answers stand, so that views
 * over them need not run again.
 */
export function createTodoEntryList() {
  let readFrom: readonly TodoRecord[] | null = null;
  let entries: TodoEntry[] = [];
  /** By `inListOrder`, stored order breaking ties; null until asked for after a change of places. */
  let listOrder: TodoEntry[] | null = null;
  const written = new Set<TodoRecord>();

  function noteWrite(todo: TodoRecord): void {
    forgetTodoEntry(todo);
    written.add(toRaw(todo));
  }

  function noteListChange(): void {
    readFrom = null;
  }

  function entriesOf(todos: readonly TodoRecord[]): TodoEntry[] {
    if (readFrom !== todos || written.size > patchLimit) {
      entries = todoEntries(todos);
      listOrder = null;
    } else if (written.size > 0) {
      const { next, replaced } = patchedEntries(entries, written);
      entries = next;
      listOrder = listOrder && reorderedEntries(listOrder, replaced);
    }
    readFrom = todos;
    written.clear();
    return entries;
  }

  function entriesInListOrderOf(todos: readonly TodoRecord[]): TodoEntry[] {
    const current = entriesOf(todos);
    return (listOrder ??= current.slice().sort(inListOrder));
  }

  return { noteWrite, noteListChange, entriesOf, entriesInListOrderOf };
}
