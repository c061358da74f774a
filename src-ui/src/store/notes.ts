// Note boards (categories of kind 0). Quick-add presets, saved filters and the `notes` list pass
// through untouched.
import type { CategoryRecord } from '@/types/snapshot';
import { nowTimestamp } from '@/utils/date';
import type { StoreContext } from './context';
import { createCategory, firstNoteTitle, noteBoardKind } from './defaults';
import { appendRecord, moveBefore } from './ordering';

/** Creating counts UTF-16 code units, renaming counts characters: both allow 20. */
export const maxNoteTitleLength = 20;

export function useNoteActions(ctx: StoreContext) {
  const categories = () => ctx.snapshot.value.categories;
  const findCategory = (given: CategoryRecord) => categories().find((each) => each.id === given.id);
  const isNote = (category: CategoryRecord | undefined): category is CategoryRecord => category?.kind === noteBoardKind;

  /** Rail order is `sortOrder`: the active notes are numbered 1, 2, 3, … after every change. */
  function numberNotes(notes: readonly CategoryRecord[]): void {
    notes.forEach((note, index) => {
      note.sortOrder = index + 1;
    });
  }

  /** Activates the note at `position` (the last one when it is past the end), or the to-do board. */
  function activateNoteAt(position: number): void {
    const notes = ctx.activeNoteCategories.value;
    const next = notes[Math.min(position, notes.length - 1)] ?? ctx.todoCategory.value;
    if (next) ctx.activateCategory(next.id);
  }

  function suggestNoteTitle(): string {
    const titles = new Set(categories().map((category) => category.title));
    if (!titles.has(firstNoteTitle)) return firstNoteTitle;
    let number = 2;
    while (titles.has(`${firstNoteTitle}${number}`)) number += 1;
    return `${firstNoteTitle}${number}`;
  }

  function addNoteCategory(title: string): CategoryRecord | null {
    const trimmed = title.trim();
    if (!trimmed || trimmed.length > maxNoteTitleLength) return null;
    const note = createCategory(trimmed, noteBoardKind, ctx.activeNoteCategories.value.length + 1);
    const added = appendRecord(categories(), note);
    ctx.activateCategory(added.id);
    ctx.scheduleSave(0);
    return added;
  }

  function renameCategory(category: CategoryRecord, title: string): boolean {
    const trimmed = title.trim();
    const key = trimmed.toLowerCase();
    const taken = categories().some((other) => other.id !== category.id && other.title.toLowerCase() === key);
    if (!trimmed || [...trimmed].length > maxNoteTitleLength || taken) return false;
    category.title = trimmed;
    category.updatedAt = nowTimestamp();
    ctx.scheduleSave();
    return true;
  }

  /** Deletes a note for good: no trash, no undo (the view asks first). */
  function deleteCategory(category: CategoryRecord): void {
    const note = findCategory(category);
    if (!isNote(note)) return;
    categories().splice(categories().indexOf(note), 1);
    numberNotes(ctx.activeNoteCategories.value);
    activateNoteAt(0);
    ctx.scheduleSave();
  }

  function archiveCategory(category: CategoryRecord): void {
    const note = findCategory(category);
    if (!isNote(note) || note.isArchived) return;
    const position = ctx.activeNoteCategories.value.indexOf(note);
    Object.assign(note, { isArchived: true, archivedAt: nowTimestamp(), archivedFromIndex: position, isFloating: false });
    numberNotes(ctx.activeNoteCategories.value);
    activateNoteAt(position);
    ctx.scheduleSave();
  }

  /** Puts an archived note back where it was archived from; it does not become active. */
  function restoreCategory(category: CategoryRecord): void {
    const note = findCategory(category);
    if (!isNote(note) || !note.isArchived) return;
    const notes = [...ctx.activeNoteCategories.value];
    const from = note.archivedFromIndex ?? notes.length;
    notes.splice(Math.min(Math.max(from, 0), notes.length), 0, note);
    numberNotes(notes);
    Object.assign(note, { isArchived: false, archivedAt: null, archivedFromIndex: null });
    ctx.scheduleSave();
  }

  function reorderCategory(draggedId: string, targetId: string): void {
    const reordered = moveBefore(ctx.activeNoteCategories.value, draggedId, targetId);
    if (!reordered) return;
    numberNotes(reordered);
    ctx.scheduleSave();
  }

  function updateNote(text: string): void {
    const board = ctx.activeCategory.value ?? undefined;
    if (!isNote(board)) return;
    board.content = text;
    board.updatedAt = nowTimestamp();
    ctx.scheduleSave();
  }

  return {
    suggestNoteTitle,
    addNoteCategory,
    renameCategory,
    deleteCategory,
    archiveCategory,
    restoreCategory,
    reorderCategory,
    updateNote,
  };
}
