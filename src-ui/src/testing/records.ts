// Complete records for tests, as the native side would send them.
import type {
  AdvancedReminder, AppSnapshot, CategoryRecord, TagRecord, TodoRecord, TodoTemplate,
} from '@/types/snapshot';
import { createDefaultSnapshot } from '@/store/defaults';

let counter = 0;
const nextId = (prefix: string) => `${prefix}${(counter += 1).toString(16).padStart(8, '0')}`;

export function todoRecord(fields: Partial<TodoRecord> = {}): TodoRecord {
  return {
    id: nextId('todo'), title: '待办事项', isDone: false, createdAt: '2024-03-01T08:00:00.000',
    completedAt: null, dueDate: null, remindAt: null, reminderFired: false, notes: '', sortOrder: 0,
    priority: 0, categoryId: '', tagIds: [], repeatRule: null, repeatSeriesId: null, repeatParentId: null,
    steps: [], deletedAt: null, ...fields,
  };
}

export function categoryRecord(fields: Partial<CategoryRecord> = {}): CategoryRecord {
  return {
    id: nextId('cat'), title: '便签', kind: 0, sortOrder: 1, content: '', createdAt: '2024-03-01T08:00:00.000',
    updatedAt: '2024-03-01T08:00:00.000', isFloating: false, floatLeft: null, floatTop: null, floatWidth: 300,
    floatHeight: 340, isFloatPinned: true, isArchived: false, archivedAt: null, archivedFromIndex: null, ...fields,
  };
}

export function tagRecord(fields: Partial<TagRecord> = {}): TagRecord {
  return { id: nextId('tag'), name: '工作', color: '#E8734A', sortOrder: 0, ...fields };
}

export function templateRecord(fields: Partial<TodoTemplate> = {}): TodoTemplate {
  return {
    id: nextId('tpl'), name: '周报', title: '写周报', notes: '', priority: 0, tagIds: [], steps: [],
    dueOffsetDays: null, createdAt: '2024-03-01T08:00:00.000', updatedAt: '2024-03-01T08:00:00.000',
    sortOrder: 0, ...fields,
  };
}

export function reminderRecord(fields: Partial<AdvancedReminder> = {}): AdvancedReminder {
  return {
    id: nextId('rem'), todoId: '', remindAt: '2024-03-05T09:00:00.000', kind: 'custom', label: '高级提醒',
    offsetMinutes: null, repeatIntervalMinutes: null, repeatRemaining: 0, status: 'scheduled', firedAt: null,
    dismissedAt: null, createdAt: '2024-03-01T08:00:00.000', updatedAt: '2024-03-01T08:00:00.000', ...fields,
  };
}

/** A stored snapshot: the default one with settings as a current version leaves them. */
export function storedSnapshot(fields: Partial<AppSnapshot> = {}): AppSnapshot {
  return { ...createDefaultSnapshot(), ...fields };
}
