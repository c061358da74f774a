// The search drawer's results: every live to-do, ordered once (open first, then by due day with
// undated ones last, then newest first) so that a keystroke only filters and stops at the limit.
import type { TagRecord, TodoRecord } from '@/types/snapshot';
import { compareText } from '@/utils/order';
import { toDateKey } from '@/utils/date';
import { matchesQuery, queryKey, todoSearchText } from './matching';

export type SearchStatus = 'all' | 'open' | 'done';

export const searchResultLimit = 60;
const undatedKey = '9999-12-31';

export interface SearchEntry {
  todo: TodoRecord;
  text: string;
}

export function searchEntries(todos: readonly TodoRecord[], tags: readonly TagRecord[]): SearchEntry[] {
  const keyed = todos
    .filter((todo) => todo.deletedAt === null)
    .map((todo) => ({ todo, text: todoSearchText(todo, tags), due: toDateKey(todo.dueDate) || undatedKey }));
  keyed.sort(
    (a, b) =>
      Number(a.todo.isDone) - Number(b.todo.isDone) ||
      compareText(a.due, b.due) ||
      compareText(b.todo.createdAt, a.todo.createdAt),
  );
  return keyed.map(({ todo, text }) => ({ todo, text }));
}

const passes: Record<SearchStatus, (todo: TodoRecord) => boolean> = {
  all: () => true,
  open: (todo) => !todo.isDone,
  done: (todo) => todo.isDone,
};

/** The first matches, at most `searchResultLimit`. */
export function searchResults(entries: readonly SearchEntry[], query: string, status: SearchStatus): TodoRecord[] {
  const key = queryKey(query);
  const shown: TodoRecord[] = [];
  for (const entry of entries) {
    if (!passes[status](entry.todo) || !matchesQuery(entry.text, key)) continue;
    shown.push(entry.todo);
    if (shown.length === searchResultLimit) break;
  }
  return shown;
}
