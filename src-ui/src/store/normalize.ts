// Repairs a snapshot as it arrives from storage, a restore or an import, so that every view and
// action can rely on complete records, one to-do board and the page's limits. Damaged values are
// mended rather than refused; records that cannot be mended are dropped. Every pass is linear:
// look-ups go through maps and sets.
import type {
  AdvancedReminder, AppSettings, AppSnapshot, CategoryRecord, QuickAddPreset, SavedFilter,
  TodoRecord, TodoStep, TodoTemplate,
} from '@/types/snapshot';
import { normalizeThemeId } from '@/theme/themes';
import { isReadableTime, isValidTimeOfDay, newId, nowTimestamp } from '@/utils/date';
import { inListOrder } from '@/utils/order';
import { cutText } from '@/utils/text';
import { createCategory, createDefaultSnapshot, noteBoardKind, todoBoardKind, todoBoardTitle } from './defaults';
import {
  counts, currentSchemaVersion, filterListFilters, filterReminders, filterScopes, lengths, ranges, reminderKinds,
  reminderStatuses, repeatRules, type Choices, type Range,
} from './snapshotRules';
import { tagColorOf } from './tags';

export const invalidSnapshotText = '读取数据失败：数据格式无效';

type Loose = Record<string, unknown>;
/** A record as storage may hand it over: any field may be missing or damaged. */
type Stored<T> = { [K in keyof T]?: unknown } & Loose;

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isMissing(value: unknown): value is null | undefined {
  return value === null || value === undefined;
}

function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function isNonBlank(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

function oneOf<T extends string>(choices: Choices<T>, value: unknown): T {
  return choices.values.includes(value as T) ? (value as T) : choices.fallback;
}

/** Cut to a whole number and clamped; anything not finite takes the fallback first. */
function clampInteger(value: unknown, range: Range, fallback: number): number {
  const whole = Math.trunc(Number(value));
  if (!Number.isFinite(whole)) return fallback;
  return Math.min(range.max, Math.max(range.min, whole));
}

/** As clampInteger, but null for a missing value or one not finite. */
export function optionalInteger(value: unknown, range: Range): number | null {
  if (isMissing(value)) return null;
  const whole = clampInteger(value, range, NaN);
  return Number.isNaN(whole) ? null : whole;
}

/** A priority within its range; anything unreadable is none (0). */
export function priorityOf(value: unknown): number {
  return clampInteger(value, ranges.priority, 0);
}

type ReminderNumbers = Pick<AdvancedReminder, 'offsetMinutes' | 'repeatIntervalMinutes' | 'repeatRemaining'>;

/** A reminder's numbers within their ranges; a missing advance or interval stays null, missing repeats none. */
export function reminderNumbersOf(reminder: { [K in keyof ReminderNumbers]?: unknown }): ReminderNumbers {
  return {
    offsetMinutes: optionalInteger(reminder.offsetMinutes, ranges.offsetMinutes),
    repeatIntervalMinutes: optionalInteger(reminder.repeatIntervalMinutes, ranges.repeatIntervalMinutes),
    repeatRemaining: clampInteger(reminder.repeatRemaining, ranges.repeatRemaining, 0),
  };
}

export function knownTagIds(value: unknown, tags: ReadonlySet<string>): string[] {
  return [...new Set(listOf<unknown>(value))].filter((id): id is string => tags.has(id as string));
}

interface Stamps {
  createdAt: string;
  updatedAt: string;
  sortOrder: number;
}

function stampsOf(record: Loose, position: number, now: string): Stamps {
  const createdAt = textOf(record.createdAt) || now;
  const sortOrder = record.sortOrder;
  return {
    createdAt,
    updatedAt: textOf(record.updatedAt) || createdAt,
    sortOrder: typeof sortOrder === 'number' && Number.isFinite(sortOrder) ? sortOrder : position,
  };
}

function normalizeSettings(stored: Loose, defaults: AppSettings): AppSettings {
  const presetDone = Number(stored.layoutPresetVersion ?? 0) >= 1;
  const hadOnboardingFlag = typeof stored.onboardingCompleted === 'boolean';
  const settings: AppSettings = { ...defaults, ...stored };
  if (!presetDone) {
    // One-time move from the old, smaller default window size.
    const oldWidth = isMissing(settings.width) || settings.width === 424;
    const oldHeight = isMissing(settings.height) || settings.height === 600;
    if (oldWidth && oldHeight) {
      settings.width = settings.expandedWidth = 480;
      settings.height = settings.expandedHeight = 680;
    }
    settings.layoutPresetVersion = 1;
    // Data of an earlier version skips the first-run guide.
    if (!hadOnboardingFlag) settings.onboardingCompleted = true;
  }
  settings.themeId = normalizeThemeId(settings.themeId);
  return settings;
}

function normalizeCategory(category: CategoryRecord, now: string): void {
  const stored = category as Stored<CategoryRecord>;
  if (!textOf(stored.createdAt)) category.createdAt = textOf(stored.updatedAt) || now;
  if (!textOf(stored.updatedAt)) category.updatedAt = category.createdAt;
  if (stored.archivedFromIndex === undefined) category.archivedFromIndex = null;
  if (stored.isFloatPinned === undefined) category.isFloatPinned = true;
  category.isFloating = false;
}

/** Repairs a to-do in place; true when it changed. */
function normalizeTodo(todo: TodoRecord, tags: ReadonlySet<string>): boolean {
  const stored = todo as Stored<TodoRecord>;
  let changed = false;
  const fill = <K extends keyof TodoRecord>(key: K, value: () => TodoRecord[K]) => {
    if (!isMissing(stored[key])) return;
    const next = value();
    if (stored[key] === next) return;
    todo[key] = next;
    changed = true;
  };
  fill('repeatRule', () => null);
  fill('repeatSeriesId', () => (todo.repeatRule ? newId() : null));
  fill('repeatParentId', () => null);
  fill('steps', () => []);
  fill('deletedAt', () => null);
  const tagIds = listOf<unknown>(stored.tagIds).filter((id): id is string => tags.has(id as string));
  if (!Array.isArray(stored.tagIds) || tagIds.length !== stored.tagIds.length) {
    todo.tagIds = tagIds;
    changed = true;
  }
  return changed;
}

function normalizeTemplateStep(step: Stored<TodoStep>): TodoStep {
  return {
    id: textOf(step.id) || newId(),
    title: cutText(textOf(step.title).trim(), lengths.stepTitle),
    isDone: false,
  };
}

function normalizeTemplates(list: Stored<TodoTemplate>[], tags: ReadonlySet<string>, now: string): TodoTemplate[] {
  return list
    .filter((t) => isNonBlank(t.id) && isNonBlank(t.name) && isNonBlank(t.title))
    .slice(0, counts.templates)
    .map((t, position) => ({
      ...(t as unknown as TodoTemplate),
      name: cutText(textOf(t.name).trim(), lengths.name),
      title: cutText(textOf(t.title).trim(), lengths.templateTitle),
      notes: cutText(textOf(t.notes), lengths.templateNotes),
      priority: priorityOf(t.priority),
      tagIds: knownTagIds(t.tagIds, tags),
      steps: listOf<Stored<TodoStep>>(t.steps)
        .filter((step) => isObject(step) && isNonBlank(step.title))
        .slice(0, counts.templateSteps)
        .map(normalizeTemplateStep),
      dueOffsetDays: optionalInteger(t.dueOffsetDays, ranges.dueOffsetDays),
      ...stampsOf(t, position, now),
    }));
}

function normalizePresets(list: Stored<QuickAddPreset>[], tags: ReadonlySet<string>, now: string): QuickAddPreset[] {
  return list
    .filter((p) => isNonBlank(p.id) && isNonBlank(p.name))
    .slice(0, counts.quickAddPresets)
    .map((p, position) => {
      const dueOffsetDays = optionalInteger(p.dueOffsetDays, ranges.dueOffsetDays);
      return {
        ...(p as unknown as QuickAddPreset),
        name: cutText(textOf(p.name).trim(), lengths.name),
        dueOffsetDays,
        reminderTime: dueOffsetDays !== null && isValidTimeOfDay(p.reminderTime) ? p.reminderTime : null,
        priority: priorityOf(p.priority),
        tagIds: knownTagIds(p.tagIds, tags),
        repeatRule: repeatRules.includes(p.repeatRule as never) ? (p.repeatRule as QuickAddPreset['repeatRule']) : null,
        ...stampsOf(p, position, now),
      };
    });
}

function normalizeSavedFilters(list: Stored<SavedFilter>[], tags: ReadonlySet<string>, now: string): SavedFilter[] {
  return list
    .filter((f) => isNonBlank(f.id) && isNonBlank(f.name))
    .slice(0, counts.savedFilters)
    .map((f, position) => ({
      ...(f as unknown as SavedFilter),
      name: cutText(textOf(f.name).trim(), lengths.name),
      scope: oneOf(filterScopes, f.scope),
      listFilter: oneOf(filterListFilters, f.listFilter),
      tagIds: knownTagIds(f.tagIds, tags),
      priorities: [...new Set(listOf<unknown>(f.priorities).map(Number))].filter(
        (n) => Number.isInteger(n) && n >= ranges.priority.min && n <= ranges.priority.max,
      ),
      reminder: oneOf(filterReminders, f.reminder),
      ...stampsOf(f, position, now),
    }));
}

function normalizeReminders(
  list: Stored<AdvancedReminder>[],
  todoIds: ReadonlySet<string>,
  now: string,
): AdvancedReminder[] {
  const kept = counts.remindersPerTodo * Math.max(1, todoIds.size);
  return list
    .filter((r) => isNonBlank(r.id) && todoIds.has(r.todoId as string) && isReadableTime(r.remindAt))
    .slice(0, kept)
    .map((r, position) => {
      const status = oneOf(reminderStatuses, r.status);
      const remindAt = r.remindAt as string;
      const { createdAt, updatedAt } = stampsOf(r, position, now);
      return {
        ...(r as unknown as AdvancedReminder),
        kind: oneOf(reminderKinds, r.kind),
        label: cutText(textOf(r.label).trim(), lengths.reminderLabel),
        ...reminderNumbersOf(r),
        status,
        firedAt: status === 'fired' ? (isMissing(r.firedAt) ? remindAt : (r.firedAt as string)) : null,
        dismissedAt: status === 'dismissed' ? (isMissing(r.dismissedAt) ? now : (r.dismissedAt as string)) : null,
        createdAt,
        updatedAt,
      };
    });
}

/** Keeps exactly one to-do board (made when missing), first in line, holding every to-do. */
function settleTodoBoard(snapshot: AppSnapshot, repaired: Set<object>): CategoryRecord {
  const candidates = snapshot.categories.filter((c) => c.kind === todoBoardKind).sort(inListOrder);
  let board = candidates[0];
  if (!board) {
    board = createCategory(todoBoardTitle, todoBoardKind, 0);
    snapshot.categories.unshift(board);
  }
  Object.assign(board, { kind: todoBoardKind, isArchived: false, archivedAt: null, archivedFromIndex: null, sortOrder: 0 });
  for (const todo of snapshot.todos) {
    if (todo.categoryId !== board.id) repaired.add(todo);
    // Set even when equal: every to-do then shares the board's one id text.
    todo.categoryId = board.id;
  }
  const survivor = board;
  snapshot.categories = snapshot.categories.filter((c) => c === survivor || c.kind === noteBoardKind);
  return board;
}

function renumberNoteBoards(categories: CategoryRecord[]): void {
  categories
    .filter((c) => c.kind === noteBoardKind && !c.isArchived)
    .sort(inListOrder)
    .forEach((c, index) => {
      c.sortOrder = index + 1;
    });
}

/**
 * Repairs `input` in place and returns it; throws when it is not a snapshot object at all. The
 * records it changed or made are added to `repaired`: the boards, every record of the lists it
 * rebuilds, and the tags and to-dos it mended.
 */
export function normalizeLoadedSnapshot(input: unknown, repaired = new Set<object>()): AppSnapshot {
  if (!isObject(input)) throw new Error(invalidSnapshotText);
  const raw = input as Stored<AppSnapshot>;
  const snapshot = input as unknown as AppSnapshot;
  const defaults = createDefaultSnapshot();

  const categories = listOf<CategoryRecord>(raw.categories);
  snapshot.categories = categories.length > 0 ? categories : defaults.categories;
  snapshot.todos = listOf(raw.todos);
  snapshot.notes = listOf(raw.notes);
  snapshot.tags = listOf(raw.tags);
  snapshot.settings = normalizeSettings(isObject(raw.settings) ? raw.settings : {}, defaults.settings);
  if (isMissing(raw.migration)) snapshot.migration = defaults.migration;
  snapshot.schemaVersion = currentSchemaVersion;

  const now = nowTimestamp();
  for (const category of snapshot.categories) normalizeCategory(category, now);
  for (const tag of snapshot.tags) {
    const color = tagColorOf(tag.color);
    if (color === tag.color) continue;
    tag.color = color;
    repaired.add(tag);
  }
  const tagIds = new Set(snapshot.tags.map((tag) => tag.id));
  for (const todo of snapshot.todos) if (normalizeTodo(todo, tagIds)) repaired.add(todo);
  const todoIds = new Set(snapshot.todos.map((todo) => todo.id));

  snapshot.templates = normalizeTemplates(listOf(raw.templates), tagIds, now);
  snapshot.quickAddPresets = normalizePresets(listOf(raw.quickAddPresets), tagIds, now);
  snapshot.savedFilters = normalizeSavedFilters(listOf(raw.savedFilters), tagIds, now);
  snapshot.advancedReminders = normalizeReminders(listOf(raw.advancedReminders), todoIds, now);

  const board = settleTodoBoard(snapshot, repaired);
  renumberNoteBoards(snapshot.categories);
  for (const list of [snapshot.categories, snapshot.templates, snapshot.quickAddPresets, snapshot.savedFilters,
    snapshot.advancedReminders]) {
    for (const record of list) repaired.add(record);
  }
  const activeId = snapshot.settings.activeCategoryId;
  const activeExists = snapshot.categories.some((c) => c.id === activeId && !c.isArchived);
  if (!activeExists) snapshot.settings.activeCategoryId = board.id;
  return snapshot;
}
