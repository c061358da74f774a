// The fields of a to-do that the store's lists filter and sort by and its actions look for, read
// once per change of that to-do: an edit of one to-do then re-reads that one only, and each list
// walks plain values instead of several reactive reads of every to-do. Entries are plain values,
// forgotten when the store's change tracker sees their to-do written; nothing reactive is kept per
// to-do.
import { reactive, toRaw } from 'vue';
import type { TodoRecord } from '@/types/snapshot';
import { toDateKey } from '@/utils/date';
import { inListOrder } from '@/utils/order';

export class TodoEntry {
  readonly id: string;
  readonly categoryId: string;
  readonly deletedAt: string | null;
  readonly isDone: boolean;
  /** Day key of the due date, "" when undated. */
  readonly due: string;
  /** Day key of the completion time, "" when none. */
  readonly done: string;
  readonly sortOrder: number;
  readonly createdAt: string;
  readonly completedAt: string | null;
  readonly remindAt: string | null;
  readonly reminderFired: boolean;
  readonly repeatSeriesId: string | null;
  readonly repeatParentId: string | null;

  /** `source`: the to-do behind the store's reactive one. */
  constructor(readonly source: TodoRecord) {
    this.id = source.id;
    this.categoryId = source.categoryId;
    this.deletedAt = source.deletedAt;
    this.isDone = source.isDone;
    this.due = toDateKey(source.dueDate);
    this.done = toDateKey(source.completedAt);
    this.sortOrder = source.sortOrder;
    this.createdAt = source.createdAt;
    this.completedAt = source.completedAt;
    this.remindAt = source.remindAt;
    this.reminderFired = source.reminderFired;
    this.repeatSeriesId = source.repeatSeriesId;
    this.repeatParentId = source.repeatParentId;
  }

  /** The live (reactive) to-do; made when first asked for, as most entries are never shown. */
  get todo(): TodoRecord {
    return reactive(this.source) as TodoRecord;
  }
}

const entries = new WeakMap<TodoRecord, TodoEntry>();

/** The entry of `todo` (raw or reactive: both name the same to-do), read without tracking. */
export function todoEntry(todo: TodoRecord): TodoEntry {
  const raw = toRaw(todo);
  let entry = entries.get(raw);
  if (!entry) {
    entry = new TodoEntry(raw);
    entries.set(raw, entry);
  }
  return entry;
}

/** Drops the entry of a to-do that was just written; the next read takes its new fields. */
function forgetTodoEntry(todo: TodoRecord): void {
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
    const at = next.findIndex((entry) => entry.source === todo);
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
