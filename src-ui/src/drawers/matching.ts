// Text search shared by the drawers: a trimmed, lower-cased query found anywhere in an item's
// lower-cased text. An empty query matches everything.
import type { CategoryRecord, TagRecord, TodoRecord } from '@/types/snapshot';

export function queryKey(query: string): string {
  return query.trim().toLocaleLowerCase();
}

export function matchesQuery(loweredText: string, key: string): boolean {
  return key === '' || loweredText.includes(key);
}

/** The names of the to-do's tags, in the order of the tag list. */
export function tagNamesOf(todo: TodoRecord, tags: readonly TagRecord[]): string[] {
  if (todo.tagIds.length === 0) return [];
  return tags.filter((tag) => todo.tagIds.includes(tag.id)).map((tag) => tag.name);
}

/** What the search and undated drawers look in: title, details, steps and tag names. */
export function todoSearchText(todo: TodoRecord, tags: readonly TagRecord[]): string {
  const steps = todo.steps.map((step) => step.title).join('↵');
  return [todo.title, todo.notes, steps, tagNamesOf(todo, tags).join('↵')].join('\n').toLocaleLowerCase();
}

/** What the trash looks in: title, details and steps. */
export function trashSearchText(todo: TodoRecord): string {
  return [todo.title, todo.notes, ...todo.steps.map((step) => step.title)].join('\n').toLocaleLowerCase();
}

/** What the note drawers look in: title and content. */
export function noteSearchText(note: CategoryRecord): string {
  return `${note.title}\n${note.content}`.toLocaleLowerCase();
}

/** The items whose text holds the query, in their order. */
export function filterByQuery<T>(items: readonly T[], query: string, textOf: (item: T) => string): T[] {
  const key = queryKey(query);
  return key === '' ? [...items] : items.filter((item) => textOf(item).includes(key));
}
