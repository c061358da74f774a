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

/** The first matches of one query, and how far into the entries they were looked for. */
interface Answer {
  key: string;
  status: SearchStatus;
  shown: SearchEntry[];
  /** Entries before this index were all looked at: `shown` holds every match among them. */
  scanned: number;
}

const rememberedAnswers = 64;

/**
 * Answers queries over one list of entries, at most `searchResultLimit` matches each. A keystroke
 * mostly repeats or extends an earlier query: a repeated one gets the very same array back (so the
 * view has nothing to redraw), and one that extends an earlier query only looks again at that
 * query's matches, then goes on from where it stopped.
 */
export function createSearch(entries: readonly SearchEntry[]): (query: string, status: SearchStatus) => readonly SearchEntry[] {
  const answers = new Map<string, Answer>();
  return (query, status) => {
    const key = queryKey(query);
    const id = `${status}\n${key}`;
    let answer = answers.get(id);
    if (answer === undefined) {
      answer = answerFrom(entries, key, status, closestAnswer(answers.values(), key, status));
      if (answers.size === rememberedAnswers) answers.delete(answers.keys().next().value as string);
      answers.set(id, answer);
    }
    return answer.shown;
  };
}

/** The earlier answer that leaves the fewest entries to look at: its query is part of this one. */
function closestAnswer(answers: Iterable<Answer>, key: string, status: SearchStatus): Answer | undefined {
  let closest: Answer | undefined;
  for (const answer of answers) {
    if (answer.status === status && key.includes(answer.key) && answer.scanned > (closest?.scanned ?? -1)) closest = answer;
  }
  return closest;
}

// Whatever holds `key` also holds the shorter query of `from`, so among the entries `from` looked
// at, only its matches can match.
function answerFrom(entries: readonly SearchEntry[], key: string, status: SearchStatus, from?: Answer): Answer {
  const shown = from ? from.shown.filter((entry) => matchesQuery(entry.text, key)) : [];
  let scanned = from?.scanned ?? 0;
  while (shown.length < searchResultLimit) {
    const entry = entries[scanned];
    if (entry === undefined) break;
    scanned += 1;
    if (passes[status](entry) && matchesQuery(entry.text, key)) shown.push(entry);
  }
  return { key, status, shown, scanned };
}
