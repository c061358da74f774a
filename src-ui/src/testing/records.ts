// Small record builders for tests: every field at a plain value unless the test says otherwise.
import type { AdvancedReminder, TodoRecord } from '@/types/snapshot';

let serial = 0;

export function todoRecord(fields: Partial<TodoRecord> = {}): TodoRecord {
  serial += 1;
  return {
    id: `todo-${serial}`,
    title: `待办 ${serial}`,
    isDone: false,
    createdAt: '2025-03-01T08:00:00.000',
    completedAt: null,
    dueDate: null,
    remindAt: null,
    reminderFired: false,
    notes: '',
    sortOrder: 0,
    priority: 0,
    categoryId: '',
    tagIds: [],
    repeatRule: null,
    repeatSeriesId: null,
    repeatParentId: null,
    steps: [],
    deletedAt: null,
    ...fields,
  };
}

export function advancedReminderRecord(fields: Partial<AdvancedReminder> = {}): AdvancedReminder {
  serial += 1;
  return {
    id: `reminder-${serial}`,
    todoId: '',
    remindAt: '2025-03-12T09:00:00.000',
    kind: 'custom',
    label: '',
    offsetMinutes: null,
    repeatIntervalMinutes: null,
    repeatRemaining: 0,
    status: 'scheduled',
    firedAt: null,
    dismissedAt: null,
    createdAt: '2025-03-01T08:00:00.000',
    updatedAt: '2025-03-01T08:00:00.000',
    ...fields,
  };
}
