// The user's whole data set as the native side stores and returns it. Keys are the JSON keys;
// fields that may be null on the wire are typed `| null`.

export type RepeatRule = 'daily' | 'weekdays' | 'weekly' | 'monthly';
/** A to-do may also repeat seven days after each completion ("after-week"). */
export type TodoRepeatRule = RepeatRule | 'after-week';

export interface TodoStep {
  id: string;
  title: string;
  isDone: boolean;
}

export interface TodoRecord {
  id: string;
  title: string;
  isDone: boolean;
  createdAt: string;
  completedAt: string | null;
  /** Due day: local midnight of the day ("YYYY-MM-DDT00:00:00"); null = undated. */
  dueDate: string | null;
  remindAt: string | null;
  reminderFired: boolean;
  notes: string;
  sortOrder: number;
  /** 0 (none) to 3. */
  priority: number;
  /** Id of the board; every to-do sits on the one to-do board after load. */
  categoryId: string;
  tagIds: string[];
  repeatRule: TodoRepeatRule | null;
  repeatSeriesId: string | null;
  repeatParentId: string | null;
  steps: TodoStep[];
  /** Set while the to-do is in the trash. */
  deletedAt: string | null;
}

export interface CategoryRecord {
  id: string;
  title: string;
  /** 1 = the to-do board, 0 = a note board. */
  kind: number;
  sortOrder: number;
  content: string;
  createdAt: string;
  updatedAt: string;
  isFloating: boolean;
  floatLeft: number | null;
  floatTop: number | null;
  floatWidth: number;
  floatHeight: number;
  isFloatPinned: boolean;
  isArchived: boolean;
  archivedAt: string | null;
  archivedFromIndex: number | null;
}

/** Carried unchanged: the page neither shows nor edits these. */
export interface NoteRecord {
  id: string;
  title: string;
  content: string;
  createdAt: string;
  updatedAt: string;
  sortOrder: number;
}

export interface TagRecord {
  id: string;
  name: string;
  /** "#rrggbb" */
  color: string;
  sortOrder: number;
}

export interface TodoTemplate {
  id: string;
  name: string;
  title: string;
  notes: string;
  priority: number;
  tagIds: string[];
  steps: TodoStep[];
  /** Days after the day the to-do is made; null = no due day. */
  dueOffsetDays: number | null;
  createdAt: string;
  updatedAt: string;
  sortOrder: number;
}

export interface QuickAddPreset {
  id: string;
  name: string;
  dueOffsetDays: number | null;
  /** "HH:MM", only together with a due offset. */
  reminderTime: string | null;
  priority: number;
  tagIds: string[];
  repeatRule: RepeatRule | null;
  createdAt: string;
  updatedAt: string;
  sortOrder: number;
}

export type FilterScope = 'today' | 'week' | 'month';
export type FilterListFilter = 'open' | 'today' | 'overdue' | 'undated';
export type FilterReminder = 'all' | 'with' | 'without';

export interface SavedFilter {
  id: string;
  name: string;
  scope: FilterScope;
  listFilter: FilterListFilter;
  tagIds: string[];
  priorities: number[];
  reminder: FilterReminder;
  createdAt: string;
  updatedAt: string;
  sortOrder: number;
}

export type AdvancedReminderKind = 'advance' | 'follow_up' | 'custom';
export type AdvancedReminderStatus = 'scheduled' | 'fired' | 'dismissed';

export interface AdvancedReminder {
  id: string;
  todoId: string;
  remindAt: string;
  kind: AdvancedReminderKind;
  label: string;
  /** "advance": minutes before the to-do's own reminder. */
  offsetMinutes: number | null;
  /** "follow_up": minutes between the to-do's own reminder and each repeat. */
  repeatIntervalMinutes: number | null;
  repeatRemaining: number;
  status: AdvancedReminderStatus;
  firedAt: string | null;
  dismissedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface MigrationInfo {
  importedLegacyData: boolean;
  legacySource: string | null;
  importedAt: string | null;
}

export type BackupSchedule = 'off' | 'daily' | 'weekly';

/**
 * The free-form settings object. The page owns the keys with defaults; the layout keys are
 * written by the dock controller and read natively at start-up; unknown keys pass through.
 */
export interface AppSettings {
  themeId: string;
  activeCategoryId: string;
  /** 0 today, 1 week, 2 month. */
  boardScope: number;
  desktopLayer: boolean;
  alwaysOnTop: boolean;
  autoStart: boolean;
  isAutoSideCollapseEnabled: boolean;
  showCompletionToast: boolean;
  startHiddenToTray: boolean;
  confirmClearCompleted: boolean;
  compactList: boolean;
  enableNaturalLanguageInput: boolean;
  onboardingCompleted: boolean;
  layoutPresetVersion: number;
  backupSchedule: BackupSchedule | string;
  backupRetention: number;
  quietHoursEnabled: boolean;
  /** "HH:MM" */
  quietHoursStart: string;
  /** "HH:MM" */
  quietHoursEnd: string;

  width?: number;
  height?: number;
  expandedWidth?: number;
  expandedHeight?: number;
  left?: number;
  top?: number;
  physicalLeft?: number;
  physicalTop?: number;
  isSideDocked?: boolean;
  isSideDockExpanded?: boolean;
  isCollapsed?: boolean;
  isPinnedExpanded?: boolean;

  [key: string]: unknown;
}

export interface AppSnapshot {
  schemaVersion: number;
  todos: TodoRecord[];
  notes: NoteRecord[];
  categories: CategoryRecord[];
  tags: TagRecord[];
  templates: TodoTemplate[];
  quickAddPresets: QuickAddPreset[];
  savedFilters: SavedFilter[];
  advancedReminders: AdvancedReminder[];
  settings: AppSettings;
  migration: MigrationInfo;
}

/** The snapshot's record lists, by key. */
export type RecordListKey =
  | 'todos'
  | 'notes'
  | 'categories'
  | 'tags'
  | 'templates'
  | 'quickAddPresets'
  | 'savedFilters'
  | 'advancedReminders';

/** A save of changes: the records new or changed since the last save, and the ids now gone. */
export interface SnapshotChanges {
  changed: Partial<Record<RecordListKey, Array<{ id: string }>>> & Pick<AppSnapshot, 'schemaVersion' | 'settings'>;
  removed: Partial<Record<RecordListKey, string[]>>;
}
