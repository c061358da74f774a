// The snapshot's limits and value sets, which storage keeps too. snapshotRules.json is their one
// source: the page reads it here, and the native build turns it into storage's header.
import rules from './snapshotRules.json';
import type {
  AdvancedReminderKind, AdvancedReminderStatus, FilterListFilter, FilterReminder, FilterScope, RepeatRule,
} from '@/types/snapshot';

export interface Range {
  readonly min: number;
  readonly max: number;
}

/** The values a field may hold, and what a repair puts in place of any other. */
export interface Choices<T extends string> {
  readonly values: readonly T[];
  readonly fallback: T;
}

export const currentSchemaVersion: number = rules.schemaVersion;
export const ranges: Readonly<Record<keyof typeof rules.ranges, Range>> = rules.ranges;
/** Most Unicode scalars of a text field. */
export const lengths: Readonly<typeof rules.lengths> = rules.lengths;
/** Most records of a list (reminders: per to-do; importTodos: what an import may leave). */
export const counts: Readonly<typeof rules.counts> = rules.counts;
/** The JSON an import may bring per to-do: the export of one with every field at its limit, and room. */
export const importBytesPerTodo: number = rules.importBytesPerTodo;

// The file's lists are typed by the records' unions, which name the same values.
const { choices } = rules;
export const repeatRules = choices.repeatRules.values as readonly RepeatRule[];
export const filterScopes = choices.filterScopes as Choices<FilterScope>;
export const filterListFilters = choices.filterListFilters as Choices<FilterListFilter>;
export const filterReminders = choices.filterReminders as Choices<FilterReminder>;
export const reminderKinds = choices.reminderKinds as Choices<AdvancedReminderKind>;
export const reminderStatuses = choices.reminderStatuses as Choices<AdvancedReminderStatus>;
