// The last settings a quick add succeeded with, kept in local storage (shared by both windows)
// so the next entry can reuse them with one click.
import { isValidTimeOfDay, parseDateKey, toDateKey } from '@/utils/date';

export const recentStorageKey = 'pinlet-quick-add-recent';

export const dueModes = ['today', 'tomorrow', 'none', 'custom'] as const;
export type DueMode = (typeof dueModes)[number];
export const reminderModes = ['none', '09:00', '18:00', 'custom'] as const;
export type ReminderMode = (typeof reminderModes)[number];

export interface QuickAddRecent {
  dueMode: DueMode;
  dueKey: string | null;
  reminderMode: ReminderMode;
  /** "HH:MM" */
  time: string;
  tagIds: string[];
}

const isOneOf = <T extends string>(list: readonly T[], value: unknown): value is T =>
  typeof value === 'string' && (list as readonly string[]).includes(value);

/** A real calendar day written as "YYYY-MM-DD". */
function isDayKey(value: unknown): value is string {
  return typeof value === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(value) && toDateKey(parseDateKey(value)) === value;
}

/** The stored settings, or null when there are none or any part of them is malformed. */
export function readRecent(storage: Storage = localStorage): QuickAddRecent | null {
  let value: unknown;
  try {
    value = JSON.parse(storage.getItem(recentStorageKey) ?? 'null');
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { dueMode, dueKey, reminderMode, time, tagIds } = value as Record<string, unknown>;
  const valid = isOneOf(dueModes, dueMode) && (dueKey === null || isDayKey(dueKey))
    && isOneOf(reminderModes, reminderMode) && isValidTimeOfDay(time)
    && Array.isArray(tagIds) && tagIds.every((id) => typeof id === 'string');
  return valid ? { dueMode, dueKey, reminderMode, time, tagIds: [...tagIds] as string[] } : null;
}

/** Best effort: without storage the next entry simply offers no recent settings. */
export function storeRecent(recent: QuickAddRecent, storage: Storage = localStorage): void {
  try {
    storage.setItem(recentStorageKey, JSON.stringify(recent));
  } catch {
    // Nothing to do: the to-do itself was created.
  }
}
