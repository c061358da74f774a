// The search drawer's results: every live to-do, ordered once (open first, then by due day with
// undated ones last, then newest first) and read once into plain rows, so that a keystroke only
// filters, stops at the limit and renders rows without touching the to-dos themselves.
import type { TagRecord, TodoRecord } from '@/types/snapshot';
import { compareText } from '@/utils/order';
import { toDateKey, todayKey } from '@/utils/date';
import { dueDayLabel } from './format';
import { matchesQuery, queryKey, tagNamesOf, todoSearchText } from './matching';

export type SearchStatus = 'all' | 'open' | 'done';

export const searchResultLimit = 60;
const undatedKey = '9999-12-31';

/** One live to-do as the drawer lists it. */
export interface SearchEntry {
  todo: TodoRecord;
  /** What a query is looked for in, lower-cased. */
  text: string;
  title: string;
  notes: string;
  isDone: boolean;
  /** "已完成" or the due day, then the tag names and the number of steps. */
  meta: string;
}

export function searchEntries(todos: readonly TodoRecord[], tags: readonly TagRecord[]): SearchEntry[] {
  const today = todayKey();
  const dayLabels = new Map<string, string>();
  const dayLabel = (key: string): string => {
    let label = dayLabels.get(key);
    if (label === undefined) dayLabels.set(key, (label = dueDayLabel(key, today)));
    return label;
  };
  const keyed = todos
    .filter((todo) => todo.deletedAt === null)
    .map((todo) => {
      const dueKey = toDateKey(todo.dueDate);
      const meta = [todo.isDone ? '已完成' : dayLabel(dueKey), ...tagNamesOf(todo, tags)];
      if (todo.steps.length > 0) meta.push(`${todo.steps.length} 步`);
      const entry: SearchEntry = {
        todo,
        text: todoSearchText(todo, tags),
        title: todo.title,
        notes: todo.notes,
        isDone: todo.isDone,
        meta: meta.join(' · '),
      };
      return { entry, due: dueKey || undatedKey, createdAt: todo.createdAt };
    });
  keyed.sort(
    (a, b) =>
      Number(a.entry.isDone) - Number(b.entry.isDone) ||
      compareText(a.due, b.due) ||
      compareText(b.createdAt, a.createdAt),
  );
  return keyed.map(({ entry }) => entry);
}

const passes: Record<SearchStatus, (entry: SearchEntry) => boolean> = {
  all: () => true,
  open: (entry) => !entry.isDone,
  done: (entry) => entry.isDone,
};

/** The first matches, at most `searchResultLimit`. */
export function searchResults(entries: readonly SearchEntry[], query: string, status: SearchStatus): SearchEntry[] {
  const key = queryKey(query);
  const shown: SearchEntry[] = [];
  for (const entry of entries) {
    if (!passes[status](entry) || !matchesQuery(entry.text, key)) continue;
    shown.push(entry);
    if (shown.length === searchResultLimit) break;
  }
  return shown;
}
