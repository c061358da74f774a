// The page's own defaults: what a new user starts with and what repairs fall back to.
import type { AppSettings, AppSnapshot, CategoryRecord, MigrationInfo, TodoRecord } from '@/types/snapshot';
import { defaultThemeId } from '@/theme/themes';
import { newId, nowTimestamp } from '@/utils/date';
import { currentSchemaVersion } from './snapshotRules';

export const todoBoardKind = 1;
export const noteBoardKind = 0;
export const todoBoardTitle = '待办';
export const firstNoteTitle = '便签';
export const defaultAdvancedReminderLabel = '高级提醒';

export function createCategory(title: string, kind: number, sortOrder: number, id = newId()): CategoryRecord {
  const now = nowTimestamp();
  return {
    id,
    title,
    kind,
    sortOrder,
    content: '',
    createdAt: now,
    updatedAt: now,
    isFloating: false,
    floatLeft: null,
    floatTop: null,
    floatWidth: 300,
    floatHeight: 340,
    isFloatPinned: true,
    isArchived: false,
    archivedAt: null,
    archivedFromIndex: null,
  };
}

function createDefaultSettings(activeCategoryId: string): AppSettings {
  return {
    themeId: defaultThemeId,
    activeCategoryId,
    boardScope: 0,
    desktopLayer: true,
    alwaysOnTop: true,
    autoStart: false,
    isAutoSideCollapseEnabled: true,
    showCompletionToast: true,
    startHiddenToTray: false,
    confirmClearCompleted: true,
    compactList: false,
    enableNaturalLanguageInput: true,
    onboardingCompleted: false,
    layoutPresetVersion: 1,
    backupSchedule: 'off',
    backupRetention: 10,
    quietHoursEnabled: false,
    quietHoursStart: '22:00',
    quietHoursEnd: '07:00',
  };
}

function createDefaultMigration(): MigrationInfo {
  return { importedLegacyData: false, legacySource: null, importedAt: null };
}

export function createDefaultSnapshot(): AppSnapshot {
  const todoBoard = createCategory(todoBoardTitle, todoBoardKind, 0);
  return {
    schemaVersion: currentSchemaVersion,
    todos: [],
    notes: [],
    categories: [todoBoard, createCategory(firstNoteTitle, noteBoardKind, 1)],
    tags: [],
    templates: [],
    quickAddPresets: [],
    savedFilters: [],
    advancedReminders: [],
    settings: createDefaultSettings(todoBoard.id),
    migration: createDefaultMigration(),
  };
}

/** Live (not in the trash) and open: the only to-dos whose reminders count. */
export function isLiveOpen(todo: Pick<TodoRecord, 'isDone' | 'deletedAt'>): boolean {
  return !todo.isDone && todo.deletedAt == null;
}
