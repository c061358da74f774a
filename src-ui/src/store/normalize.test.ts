import { describe, expect, it } from 'vitest';
import {
  categoryRecord, reminderRecord, storedSnapshot, tagRecord, templateRecord, todoRecord,
} from '@/testing/records';
import { createDefaultSnapshot } from './defaults';
import { invalidSnapshotText, normalizeLoadedSnapshot } from './normalize';

const todoBoard = (fields = {}) => categoryRecord({ title: '待办', kind: 1, sortOrder: 0, ...fields });

describe('normalizeLoadedSnapshot: shape and settings', () => {
  it('completes a bare snapshot with every default', () => {
    const snapshot = normalizeLoadedSnapshot({});
    const board = snapshot.categories.find((c) => c.kind === 1)!;
    expect(snapshot.schemaVersion).toBe(8);
    expect(snapshot.categories.map((c) => [c.title, c.kind, c.sortOrder])).toEqual([['待办', 1, 0], ['便签', 0, 1]]);
    expect(snapshot.settings).toEqual({
      ...createDefaultSnapshot().settings,
      activeCategoryId: board.id,
      width: 480, expandedWidth: 480, height: 680, expandedHeight: 680, onboardingCompleted: true,
    });
    expect(snapshot.migration).toEqual({ importedLegacyData: false, legacySource: null, importedAt: null });
    for (const list of ['todos', 'notes', 'tags', 'templates', 'quickAddPresets', 'savedFilters', 'advancedReminders'] as const) {
      expect(snapshot[list]).toEqual([]);
    }
  });

  it.each([null, 'text', 42, [], true])('refuses %j as a snapshot', (value) => {
    expect(() => normalizeLoadedSnapshot(value)).toThrow(invalidSnapshotText);
  });

  it('lets stored keys win, unknown keys pass and bad theme ids fall back', () => {
    const snapshot = normalizeLoadedSnapshot(
      storedSnapshot({ settings: { layoutPresetVersion: 1, themeId: 'unknown', alwaysOnTop: false, futureKey: [1] } as never }),
    );
    expect(snapshot.settings.themeId).toBe('warm-order');
    expect(snapshot.settings.alwaysOnTop).toBe(false);
    expect(snapshot.settings.futureKey).toEqual([1]);
    expect(snapshot.settings.quietHoursStart).toBe('22:00');
  });

  it.each([
    ['old default size', { width: 424, height: 600 }, { width: 480, height: 680, expandedWidth: 480, expandedHeight: 680, onboardingCompleted: true }],
    ['a size of its own', { width: 500, height: 600 }, { width: 500, height: 600, expandedWidth: undefined, onboardingCompleted: true }],
    ['the guide already answered', { width: 424, height: 600, onboardingCompleted: false }, { width: 480, onboardingCompleted: false }],
    ['preset done before', { width: 424, height: 600, layoutPresetVersion: 1 }, { width: 424, height: 600, expandedWidth: undefined, onboardingCompleted: false }],
  ])('one-time layout preset: %s', (_, stored, expected) => {
    const { settings } = normalizeLoadedSnapshot(storedSnapshot({ settings: stored as never }));
    expect(settings.layoutPresetVersion).toBe(1);
    for (const [key, value] of Object.entries(expected)) expect(settings[key]).toBe(value);
  });
});

describe('normalizeLoadedSnapshot: boards', () => {
  it('keeps one to-do board, earliest by order then creation, and moves every to-do onto it', () => {
    const later = todoBoard({ sortOrder: 0, createdAt: '2024-03-02T00:00:00.000' });
    const kept = todoBoard({ sortOrder: 0, createdAt: '2024-03-01T00:00:00.000', isArchived: true });
    const odd = categoryRecord({ kind: 7 });
    const todos = [todoRecord({ categoryId: later.id }), todoRecord({ categoryId: '', deletedAt: '2024-03-03T00:00:00.000' })];
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ categories: [later, kept, odd], todos }));
    expect(snapshot.categories).toEqual([expect.objectContaining({ id: kept.id, isArchived: false, sortOrder: 0 })]);
    expect(snapshot.todos.map((t) => t.categoryId)).toEqual([kept.id, kept.id]);
    expect(snapshot.settings.activeCategoryId).toBe(kept.id);
  });

  it('puts a new to-do board first when none is stored', () => {
    const note = categoryRecord();
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ categories: [note] }));
    expect(snapshot.categories.map((c) => [c.title, c.kind])).toEqual([['待办', 1], ['便签', 0]]);
  });

  it('renumbers active note boards from 1 and leaves archived ones', () => {
    const five = categoryRecord({ sortOrder: 5 });
    const nine = categoryRecord({ sortOrder: 9 });
    const two = categoryRecord({ sortOrder: 2 });
    const archived = categoryRecord({ sortOrder: 4, isArchived: true });
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ categories: [todoBoard(), five, nine, two, archived] }));
    expect(snapshot.categories.slice(1).map((c) => c.sortOrder)).toEqual([2, 3, 1, 4]);
  });

  it('mends category times and floating state', () => {
    const noCreated = categoryRecord({ createdAt: '', updatedAt: '2024-03-02T10:00:00.000', isFloating: true });
    const noTimes = categoryRecord({ createdAt: '', updatedAt: '' });
    const raw = { ...categoryRecord() } as Record<string, unknown>;
    delete raw.isFloatPinned;
    delete raw.archivedFromIndex;
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ categories: [todoBoard(), noCreated, noTimes, raw as never] }));
    const [, first, second, third] = snapshot.categories;
    expect(first).toMatchObject({ createdAt: '2024-03-02T10:00:00.000', isFloating: false });
    expect(second!.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$/);
    expect(second!.updatedAt).toBe(second!.createdAt);
    expect(third).toMatchObject({ isFloatPinned: true, archivedFromIndex: null });
  });

  it('falls back to the to-do board when the active board is archived or unknown', () => {
    const archived = categoryRecord({ isArchived: true });
    const board = todoBoard();
    for (const activeCategoryId of [archived.id, 'gone', '']) {
      const snapshot = normalizeLoadedSnapshot(
        storedSnapshot({ categories: [board, archived], settings: { layoutPresetVersion: 1, activeCategoryId } as never }),
      );
      expect(snapshot.settings.activeCategoryId).toBe(board.id);
    }
  });
});

describe('normalizeLoadedSnapshot: to-dos', () => {
  it('fills repeat fields and keeps only tags that exist', () => {
    const tag = tagRecord();
    const raw = { ...todoRecord({ repeatRule: 'daily', tagIds: [tag.id, 'gone'] }) } as Record<string, unknown>;
    for (const key of ['repeatSeriesId', 'repeatParentId', 'steps', 'deletedAt']) delete raw[key];
    const plain = { ...todoRecord() } as Record<string, unknown>;
    delete plain.repeatRule;
    delete plain.repeatSeriesId;
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ tags: [tag], todos: [raw, plain] as never }));
    const [repeating, single] = snapshot.todos;
    expect(repeating).toMatchObject({ repeatParentId: null, steps: [], deletedAt: null, tagIds: [tag.id] });
    expect(repeating!.repeatSeriesId).toMatch(/^[0-9a-f]{32}$/);
    expect(single).toMatchObject({ repeatRule: null, repeatSeriesId: null });
  });

  it('passes the notes list through untouched', () => {
    const notes = [{ id: 'n1', title: '', content: '旧便签', createdAt: 'x', updatedAt: 'y', sortOrder: 3, extra: true }];
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ notes: structuredClone(notes) as never }));
    expect(snapshot.notes).toEqual(notes);
  });
});

describe('normalizeLoadedSnapshot: tags', () => {
  it('keeps #rrggbb colours in any case and replaces everything else by the default', () => {
    const stored = ['#5B8C5A', '#5b8c5a', '#fff', 'red;background:url(x)', 'url(https://example.com/x.png)', '#5B8C5AZ', 7, null];
    const tags = stored.map((color) => tagRecord({ color: color as string }));
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ tags }));
    expect(snapshot.tags.map((tag) => tag.color)).toEqual(['#5B8C5A', '#5b8c5a', ...Array(6).fill('#E8734A')]);
  });
});

describe('normalizeLoadedSnapshot: templates, presets and filters', () => {
  it('keeps the first 50 templates after dropping unnamed ones', () => {
    const templates = [templateRecord({ name: '  ' }), ...Array.from({ length: 60 }, (_, i) => templateRecord({ name: `模板${i}` }))];
    const snapshot = normalizeLoadedSnapshot(storedSnapshot({ templates }));
    expect(snapshot.templates).toHaveLength(50);
    expect(snapshot.templates[0]!.name).toBe('模板0');
  });

  it('cuts template fields to their limits', () => {
    const tag = tagRecord();
    const steps = [{ id: '', title: ' 第一步 ', isDone: true }, { id: 's', title: '   ', isDone: false },
      ...Array.from({ length: 14 }, (_, i) => ({ id: `s${i}`, title: `步骤${i}`, isDone: false }))];
    const template = templateRecord({
      name: ` ${'名'.repeat(40)} `, title: '题'.repeat(130), notes: ` ${'注'.repeat(2_100)}`, priority: 7.9,
      tagIds: [tag.id, tag.id, 'gone'], steps, dueOffsetDays: 400, sortOrder: Number.NaN,
    });
    const [kept] = normalizeLoadedSnapshot(storedSnapshot({ tags: [tag], templates: [template] })).templates;
    expect(kept!.name).toBe('名'.repeat(30));
    expect(kept!.title).toHaveLength(120);
    expect(kept!.notes).toBe(` ${'注'.repeat(1_999)}`);
    expect(kept).toMatchObject({ priority: 3, tagIds: [tag.id], dueOffsetDays: 365, sortOrder: 0 });
    expect(kept!.steps).toHaveLength(12);
    expect(kept!.steps[0]).toEqual({ id: expect.stringMatching(/^[0-9a-f]{32}$/), title: '第一步', isDone: false });
  });

  it.each([
    ['NaN', Number.NaN, 0, null],
    ['missing', undefined, 0, null],
    ['negative fraction', -2.5, 0, 0],
  ])('turns a %s integer into its default before clamping, so JSON never carries null', (_, value, priority, offset) => {
    const template = templateRecord({ priority: value as number, dueOffsetDays: value as number });
    const json = JSON.stringify(normalizeLoadedSnapshot(storedSnapshot({ templates: [template] })).templates[0]);
    expect(JSON.parse(json)).toMatchObject({ priority, dueOffsetDays: offset });
  });

  it('limits presets to 12 and keeps a reminder time only with a due offset', () => {
    const preset = (fields: Record<string, unknown>) => ({
      id: `p${Math.random()}`, name: '预设', dueOffsetDays: 0, reminderTime: '09:00', priority: 0, tagIds: [],
      repeatRule: 'daily', createdAt: '', updatedAt: '', sortOrder: 0, ...fields,
    });
    const presets = [
      preset({ dueOffsetDays: null }), preset({ reminderTime: '24:00' }), preset({ repeatRule: 'yearly' }),
      ...Array.from({ length: 12 }, () => preset({})),
    ];
    const kept = normalizeLoadedSnapshot(storedSnapshot({ quickAddPresets: presets as never })).quickAddPresets;
    expect(kept).toHaveLength(12);
    expect(kept.slice(0, 3).map((p) => [p.dueOffsetDays, p.reminderTime, p.repeatRule])).toEqual([
      [null, null, 'daily'], [0, null, 'daily'], [0, '09:00', null],
    ]);
    expect(kept[0]!.createdAt).not.toBe('');
  });

  it('limits saved filters to 20 and repairs their choices', () => {
    const filter = (fields: Record<string, unknown>) => ({
      id: `f${Math.random()}`, name: ' 筛选 ', scope: 'week', listFilter: 'today', tagIds: [], priorities: [],
      reminder: 'with', createdAt: 'c', updatedAt: 'u', sortOrder: 2, ...fields,
    });
    const filters = [
      filter({ scope: 'year', listFilter: 'later', reminder: 'maybe', priorities: [1, 1, 2.5, 4, '3', -1, 0] }),
      filter({ name: '' }),
      ...Array.from({ length: 25 }, () => filter({})),
    ];
    const kept = normalizeLoadedSnapshot(storedSnapshot({ savedFilters: filters as never })).savedFilters;
    expect(kept).toHaveLength(20);
    expect(kept[0]).toMatchObject({ name: '筛选', scope: 'today', listFilter: 'open', reminder: 'all', priorities: [1, 3, 0] });
    expect(kept[1]).toMatchObject({ scope: 'week', listFilter: 'today', reminder: 'with' });
  });
});

describe('normalizeLoadedSnapshot: advanced reminders', () => {
  it('keeps at most max(20, 20 per to-do) reminders of known to-dos with readable times', () => {
    const todo = todoRecord({ deletedAt: '2024-03-03T00:00:00.000' });
    const reminders = [
      reminderRecord({ todoId: 'gone' }),
      reminderRecord({ todoId: todo.id, remindAt: 'not a time' }),
      ...Array.from({ length: 25 }, (_, i) => reminderRecord({ todoId: todo.id, label: `第${i}个` })),
    ];
    const kept = normalizeLoadedSnapshot(storedSnapshot({ todos: [todo], advancedReminders: reminders })).advancedReminders;
    expect(kept.map((r) => r.label)).toEqual(Array.from({ length: 20 }, (_, i) => `第${i}个`));
  });

  it('repairs kinds, states, their times and the number ranges', () => {
    const todo = todoRecord();
    const at = '2024-03-05T09:00:00.000';
    const reminders = [
      reminderRecord({ todoId: todo.id, remindAt: at, status: 'fired', firedAt: null, kind: 'weird' as never,
        offsetMinutes: 0, repeatIntervalMinutes: 99_999, repeatRemaining: Number.NaN, label: ` ${'字'.repeat(70)}` }),
      reminderRecord({ todoId: todo.id, status: 'dismissed', dismissedAt: null, firedAt: at }),
      reminderRecord({ todoId: todo.id, status: 'lost' as never, firedAt: at, dismissedAt: at, offsetMinutes: Number.NaN }),
    ];
    const [fired, dismissed, lost] = normalizeLoadedSnapshot(storedSnapshot({ todos: [todo], advancedReminders: reminders })).advancedReminders;
    expect(fired).toMatchObject({ kind: 'custom', firedAt: at, offsetMinutes: 1, repeatIntervalMinutes: 10_080, repeatRemaining: 0 });
    expect(fired!.label).toBe('字'.repeat(60));
    expect(dismissed!.firedAt).toBeNull();
    expect(dismissed!.dismissedAt).toMatch(/^\d{4}-/);
    expect(lost).toMatchObject({ status: 'scheduled', firedAt: null, dismissedAt: null, offsetMinutes: null });
  });
});
