import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { categoryRecord, storedSnapshot, tagRecord, templateRecord, todoRecord } from '@/testing/records';
import { savesAfter, storeWith } from '@/testing/store';
import type { CategoryRecord } from '@/types/snapshot';
import type { TemplateInput } from './templates';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The to-do board and the given notes, numbered 1, 2, 3, … in order. */
async function storeWithNotes(titles: string[], extra: CategoryRecord[] = []) {
  const [board] = storedSnapshot().categories as [CategoryRecord];
  const notes = titles.map((title, i) => categoryRecord({ title, sortOrder: i + 1 }));
  const store = await storeWith({ categories: [board, ...notes, ...extra] });
  return { store, board, notes: store.snapshot.categories.slice(1, 1 + titles.length) };
}

const railTitles = (store: Awaited<ReturnType<typeof storeWithNotes>>['store']) =>
  store.activeNoteCategories.map((note) => `${note.sortOrder}:${note.title}`);

describe('note titles', () => {
  it('suggests the first free 便签 title, archived notes included', async () => {
    const { store } = await storeWithNotes(['便签2'], [categoryRecord({ title: '便签', isArchived: true })]);
    expect(store.suggestNoteTitle()).toBe('便签3');
    const { store: fresh } = await storeWithNotes(['读书']);
    expect(fresh.suggestNoteTitle()).toBe('便签');
  });

  it('adds a note last and shows it, counting UTF-16 units', async () => {
    const { store } = await storeWithNotes(['a']);
    expect(store.addNoteCategory('一'.repeat(21))).toBeNull();
    expect(store.addNoteCategory('😀'.repeat(11))).toBeNull();
    expect(store.addNoteCategory('  ')).toBeNull();
    const note = store.addNoteCategory(' 待办 ')!;
    expect(note).toMatchObject({ title: '待办', kind: 0, sortOrder: 2, isFloatPinned: true });
    expect(store.activeCategory?.id).toBe(note.id);
    expect(await savesAfter(0)).toBe(true);
  });

  it('renames within 20 characters to a title no other board has', async () => {
    const { store, notes } = await storeWithNotes(['Plan', '读书']);
    const [, note] = notes as [CategoryRecord, CategoryRecord];
    expect(store.renameCategory(note, '待办')).toBe(false);
    expect(store.renameCategory(note, 'plan')).toBe(false);
    expect(store.renameCategory(note, '一'.repeat(21))).toBe(false);
    expect(note.title).toBe('读书');
    expect(store.renameCategory(note, '😀'.repeat(11))).toBe(true);
    expect(store.renameCategory(note, ' 读书 ')).toBe(true);
    expect(note).toMatchObject({ title: '读书', updatedAt: '2025-03-12T10:00:00.000' });
  });
});

describe('deleting, archiving and restoring notes', () => {
  it('deletes a note, then shows the first note; the to-do board is never deleted', async () => {
    const { store, notes, board } = await storeWithNotes(['a', 'b', 'c']);
    store.activateCategory(notes[1]!.id);
    store.deleteCategory(notes[1]!);
    expect(railTitles(store)).toEqual(['1:a', '2:c']);
    expect(store.activeCategory?.title).toBe('a');
    store.deleteCategory(board);
    expect(store.todoCategory).not.toBeNull();
  });

  it.each([
    ['the second of four', ['a', 'b', 'c', 'd'], 1, ['1:a', '2:c', '3:d'], 'c'],
    ['the last', ['a', 'b', 'c'], 2, ['1:a', '2:b'], 'b'],
    ['the only note', ['a'], 0, [], '待办'],
  ])('archives %s and shows the note now in its place', async (_case, titles, index, rail, shown) => {
    const { store, notes } = await storeWithNotes(titles);
    store.archiveCategory(notes[index]!);
    expect(railTitles(store)).toEqual(rail);
    expect(store.activeCategory?.title).toBe(shown);
    expect(notes[index]).toMatchObject({ isArchived: true, archivedFromIndex: index, archivedAt: '2025-03-12T10:00:00.000' });
  });

  it.each([
    ['from position 1 with one note left', ['a'], 1, ['1:a', '2:x']],
    ['from position 5 with two notes', ['a', 'b'], 5, ['1:a', '2:b', '3:x']],
    ['from position 0', ['a', 'b'], 0, ['1:x', '2:a', '3:b']],
    ['without a position', ['a', 'b'], null, ['1:a', '2:b', '3:x']],
  ])('restores %s', async (_case, titles, archivedFromIndex, rail) => {
    const archived = categoryRecord({ title: 'x', isArchived: true, archivedAt: '2025-03-01T00:00:00.000', archivedFromIndex });
    const { store } = await storeWithNotes(titles, [archived]);
    const activeBefore = store.activeCategory?.id;
    store.restoreCategory(store.archivedCategories[0]!);
    expect(railTitles(store)).toEqual(rail);
    expect(store.activeCategory?.id).toBe(activeBefore);
    expect(store.snapshot.categories.find((c) => c.title === 'x')).toMatchObject({ archivedAt: null, archivedFromIndex: null });
  });

  it('reorders notes and edits the text of the note shown', async () => {
    const { store, notes } = await storeWithNotes(['a', 'b', 'c']);
    store.reorderCategory(notes[2]!.id, notes[0]!.id);
    expect(railTitles(store)).toEqual(['1:c', '2:a', '3:b']);
    store.updateNote('todo board shown');
    expect(notes.map((note) => note.content)).toEqual(['', '', '']);
    store.activateCategory(notes[1]!.id);
    store.updateNote('第二条');
    expect(notes[1]).toMatchObject({ content: '第二条', updatedAt: '2025-03-12T10:00:00.000' });
  });
});

describe('tags', () => {
  it('creates tags with unique names and a #rrggbb colour', async () => {
    const store = await storeWith({ tags: [tagRecord({ name: 'work', sortOrder: 4 })] });
    expect(store.createTag('Work')).toBeNull();
    expect(store.createTag('  ')).toBeNull();
    expect(store.createTag(' 家务 ', 'red')).toMatchObject({ name: '家务', color: '#E8734A', sortOrder: 5 });
    expect(store.createTag('学习', '#5b8c5a')?.color).toBe('#5b8c5a');
    // Trimmed and lower-cased as the native side does: U+0085 and U+3000 are blanks, Σ folds to σ.
    expect(store.createTag('\u0085WORK\u3000')).toBeNull();
    expect(store.createTag('ΣΑΣ')?.name).toBe('ΣΑΣ');
    expect(store.createTag('σας')).toBeNull();
  });

  it('renames and recolours, ignoring a colour that is not #rrggbb', async () => {
    const [work, home] = [tagRecord({ name: 'work', color: '#111111' }), tagRecord({ name: 'home' })];
    const store = await storeWith({ tags: [work, home] });
    const tag = store.snapshot.tags[0]!;
    expect(store.updateTag(tag.id, { color: 'red' })).toBe(true);
    expect(tag.color).toBe('#111111');
    expect(store.updateTag(tag.id, { color: '#5B8C5A' })).toBe(true);
    expect(tag.color).toBe('#5B8C5A');
    expect(store.updateTag(tag.id, { name: 'HOME', color: '#000000' })).toBe(false);
    expect(store.updateTag(tag.id, { name: ' ' })).toBe(false);
    expect(tag).toMatchObject({ name: 'work', color: '#5B8C5A' });
    expect(store.updateTag(tag.id, { name: ' Work ' })).toBe(true);
    expect(tag.name).toBe('Work');
    expect(store.updateTag('missing', {})).toBe(false);
  });

  it('deletes a tag from every to-do, trashed ones too', async () => {
    const tag = tagRecord();
    const store = await storeWith({
      tags: [tag],
      todos: [todoRecord({ tagIds: [tag.id, 'other'] }), todoRecord({ tagIds: [tag.id], deletedAt: '2025-03-01T00:00:00.000' })],
    });
    store.deleteTag(tag.id);
    expect(store.snapshot.tags).toEqual([]);
    expect(store.snapshot.todos.map((todo) => todo.tagIds)).toEqual([['other'], []]);
  });
});

describe('templates', () => {
  const input = (fields: Partial<TemplateInput> = {}): TemplateInput => ({
    name: '周报', title: '写周报', notes: '', priority: 0, tagIds: [], stepTitles: [], dueOffsetDays: null, ...fields,
  });

  it('saves a template with its limits applied, at once', async () => {
    const tag = tagRecord();
    const store = await storeWith({ tags: [tag] });
    expect(store.saveTodoTemplate(input({ name: ' ' }))).toBeNull();
    const template = store.saveTodoTemplate(input({
      name: ` ${'名'.repeat(40)} `, title: 't'.repeat(130), notes: ` ${'n'.repeat(2_100)}`, priority: 5.5,
      tagIds: [tag.id, 'missing', tag.id], stepTitles: ['a', '  ', 'b'], dueOffsetDays: 400.7,
    }))!;
    expect(template).toMatchObject({
      name: '名'.repeat(30), title: 't'.repeat(120), notes: 'n'.repeat(2_000), priority: 3, tagIds: [tag.id],
      dueOffsetDays: 365, sortOrder: 0, createdAt: '2025-03-12T10:00:00.000',
    });
    expect(template.steps.map((step) => step.title)).toEqual(['a', 'b']);
    expect(await savesAfter(0)).toBe(true);
    const many = store.saveTodoTemplate(input({ stepTitles: Array.from({ length: 15 }, (_, i) => `步骤${i}`) }))!;
    expect(many.steps).toHaveLength(12);
    expect(many.sortOrder).toBe(1);
  });

  it('refuses a 51st template but still edits one of 50', async () => {
    const templates = Array.from({ length: 50 }, (_, i) => templateRecord({ sortOrder: 49 - i }));
    const store = await storeWith({ templates });
    expect(store.saveTodoTemplate(input())).toBeNull();
    expect(store.saveTodoTemplate(input({ name: '新名字' }), 'missing')).toBeNull();
    const first = templates[0]!;
    expect(store.saveTodoTemplate(input({ name: '新名字' }), first.id)).toMatchObject({ id: first.id, name: '新名字' });
    expect(store.templates[0]!.id).toBe(templates[49]!.id);
    expect(store.deleteTodoTemplate(first.id)).toBe(true);
    expect(store.deleteTodoTemplate(first.id)).toBe(false);
  });

  it.each([
    [1, '2025-03-13T00:00:00'],
    [0, '2025-03-12T00:00:00'],
    [null, null],
  ])('makes a to-do due %s day(s) later: %s', async (dueOffsetDays, dueDate) => {
    const template = templateRecord({
      dueOffsetDays, notes: '细节', priority: 2, steps: [{ id: 'x', title: '一', isDone: true }],
    });
    const store = await storeWith({ templates: [template] });
    const todo = store.createTodoFromTemplate(template.id)!;
    expect(todo).toMatchObject({ title: template.title, dueDate, notes: '细节', priority: 2, remindAt: null });
    expect(todo.steps).toEqual([{ id: expect.not.stringMatching(/^x$/), title: '一', isDone: false }]);
    expect(store.createTodoFromTemplate('missing')).toBeNull();
  });
});
