// Drag-and-drop reordering shared by the to-do list and the note boards.
import { plainList } from './snapshotChanges';

/**
 * The list with the dragged entry moved to the target's former position, or null when either id
 * is missing from it or both are the same.
 */
export function moveBefore<T extends { id: string }>(list: readonly T[], draggedId: string, targetId: string): T[] | null {
  const from = list.findIndex((entry) => entry.id === draggedId);
  const to = list.findIndex((entry) => entry.id === targetId);
  if (from < 0 || to < 0 || from === to) return null;
  const moved = [...list];
  const [dragged] = moved.splice(from, 1) as [T];
  moved.splice(to, 0, dragged);
  return moved;
}

type Ordered = readonly { sortOrder: number }[];

// Both read the plain list: through its proxies, with tens of thousands of to-dos, the walk
// costs more than the rest of an edit.

/** One more than the largest `sortOrder` (and than -1): a place after every entry. */
export function nextSortOrder(list: Ordered): number {
  return plainList(list).reduce((largest, entry) => Math.max(largest, entry.sortOrder), -1) + 1;
}

/** One less than the smallest `sortOrder` (and than 0): a place before every entry. */
export function firstSortOrder(list: Ordered): number {
  return plainList(list).reduce((smallest, entry) => Math.min(smallest, entry.sortOrder), 0) - 1;
}

/**
 * Appends a record and returns the list's own entry: for a reactive list that is the reactive
 * proxy, so later changes made through it reach the views.
 */
export function appendRecord<T>(list: T[], record: T): T {
  list.push(record);
  return list[list.length - 1] as T;
}

/**
 * Removes the entries that match, keeping the array itself (views may hold it). The entries are
 * read and closed up on the plain array, and only the new length is written through the list:
 * written through its proxies entry by entry, closing up tens of thousands of to-dos costs
 * hundreds of milliseconds. That one write is what tells the change tracker and the views
 * (which read lists whole) that the list changed.
 */
export function removeWhere<T>(list: T[], matches: (entry: T) => boolean): number {
  const entries = plainList(list) as T[];
  let kept = 0;
  for (const entry of entries) if (!matches(entry)) entries[kept++] = entry;
  const removed = entries.length - kept;
  if (removed > 0) list.length = kept;
  return removed;
}

/** A deep copy of a plain record (also of a reactive one). */
export function cloneRecord<T>(record: T): T {
  return JSON.parse(JSON.stringify(record)) as T;
}
