// Tags: named colours shared by all to-dos. Names are unique ignoring letter case, compared as
// the native side compares them.
import { reactive } from 'vue';
import type { TagRecord } from '@/types/snapshot';
import { newId } from '@/utils/date';
import { nameKey, trimWhiteSpace } from '@/utils/text';
import type { StoreContext } from './context';
import { appendRecord, nextSortOrder } from './ordering';
import { plainList } from './snapshotChanges';

const defaultTagColor = '#E8734A';
const tagColorPattern = /^#[0-9a-f]{6}$/i;

function isTagColor(color: unknown): color is string {
  return typeof color === 'string' && tagColorPattern.test(color);
}

/**
 * The colour to draw a tag in: its own when it is # and six hexadecimal digits, else the default.
 * Tags from a file or an older store may hold anything, and a colour goes into a style.
 */
export function tagColorOf(color: unknown): string {
  return isTagColor(color) ? color : defaultTagColor;
}

export interface TagChange {
  name?: string;
  color?: string;
}

export function findTagNamed(tags: readonly TagRecord[], name: string, exceptId?: string): TagRecord | undefined {
  const key = nameKey(name);
  return tags.find((tag) => tag.id !== exceptId && nameKey(tag.name) === key);
}

/** The new tag, or null when the name is blank or taken. A colour that is not #rrggbb is replaced by the default. */
export function createTagIn(ctx: StoreContext, name: string, color: string = defaultTagColor): TagRecord | null {
  const tags = ctx.snapshot.value.tags;
  const trimmed = trimWhiteSpace(name);
  if (!trimmed || findTagNamed(tags, trimmed)) return null;
  const tag: TagRecord = {
    id: newId(),
    name: trimmed,
    color: tagColorOf(color),
    sortOrder: nextSortOrder(tags),
  };
  ctx.scheduleSave();
  return appendRecord(tags, tag);
}

export function useTagActions(ctx: StoreContext) {
  function createTag(name: string, color: string = defaultTagColor): TagRecord | null {
    return createTagIn(ctx, name, color);
  }

  /** False when the tag is missing or the new name is blank or taken; a bad colour is ignored. */
  function updateTag(id: string, change: TagChange): boolean {
    const tags = ctx.snapshot.value.tags;
    const tag = tags.find((each) => each.id === id);
    if (!tag) return false;
    let name = tag.name;
    if (change.name !== undefined) {
      name = trimWhiteSpace(change.name);
      if (!name || findTagNamed(tags, name, id)) return false;
    }
    tag.name = name;
    if (isTagColor(change.color)) tag.color = change.color;
    ctx.scheduleSave();
    return true;
  }

  /** Removes the tag and its id from every to-do, trashed ones too; templates shed it on the next load. */
  function deleteTag(id: string): void {
    const { tags, todos } = ctx.snapshot.value;
    const index = tags.findIndex((tag) => tag.id === id);
    if (index < 0) return;
    tags.splice(index, 1);
    // Found on the plain records, changed through their reactive views.
    for (const todo of plainList(todos)) {
      if (todo.tagIds.includes(id)) reactive(todo).tagIds = todo.tagIds.filter((tagId) => tagId !== id);
    }
    ctx.scheduleSave();
  }

  return { createTag, updateTag, deleteTag };
}
