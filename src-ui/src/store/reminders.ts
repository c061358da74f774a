// Advanced reminders, snooze and dismiss, and the lists of reminders waiting for the user.
import { computed, reactive, toRaw } from 'vue';
import type { AdvancedReminder, AdvancedReminderKind, TodoRecord } from '@/types/snapshot';
import { newId, nowTimestamp, timeOf, toLocalTimestamp } from '@/utils/date';
import { cutText } from '@/utils/text';
import { defaultAdvancedReminderLabel, isLiveOpen } from './defaults';
import type { StoreContext } from './context';
import { reminderNumbersOf } from './normalize';
import { lengths } from './snapshotRules';
import { appendRecord, removeWhere } from './ordering';
import { todoEntry } from './todoEntries';
import { compareText } from '@/utils/order';

export interface AdvancedReminderInput {
  remindAt: string | Date;
  kind: AdvancedReminderKind;
  label: string;
  offsetMinutes?: number | null;
  repeatIntervalMinutes?: number | null;
  repeatRemaining?: number;
}

export const maxAdvancedRemindersPerTodo = 8;
/** A new reminder keeps this far from the to-do's own reminder and its other scheduled ones. */
export const minReminderSpacingMs = 30_000;
export const defaultSnoozeMinutes = 10;
const minute = 60_000;

function instantOf(value: string | Date | number): number | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value.getTime();
  return typeof value === 'number' ? (Number.isFinite(value) ? value : null) : timeOf(value);
}

/**
 * Moves the scheduled "advance" and "follow_up" reminders of a to-do along with its own
 * reminder; without one nothing moves. The limits of new reminders do not apply here.
 */
export function reanchorAdvancedReminders(ctx: StoreContext, todo: TodoRecord): void {
  const basic = timeOf(todo.remindAt);
  if (basic === null) return;
  const now = nowTimestamp();
  for (const reminder of ctx.snapshot.value.advancedReminders) {
    if (reminder.todoId !== todo.id || reminder.status !== 'scheduled') continue;
    if (reminder.kind === 'advance' && reminder.offsetMinutes !== null) {
      reminder.remindAt = toLocalTimestamp(new Date(basic - reminder.offsetMinutes * minute));
    } else if (reminder.kind === 'follow_up' && reminder.repeatIntervalMinutes !== null) {
      reminder.remindAt = toLocalTimestamp(new Date(basic + reminder.repeatIntervalMinutes * minute));
    }
    reminder.updatedAt = now;
  }
}

export function useReminderActions(ctx: StoreContext) {
  const reminders = () => ctx.snapshot.value.advancedReminders;
  const findTodo = (given: TodoRecord) => ctx.todoById(given.id) ?? given;

  /** Fired advanced reminders per to-do id. */
  const firedAdvancedCounts = computed(() => {
    const counts = new Map<string, number>();
    for (const reminder of reminders()) {
      if (reminder.status === 'fired') counts.set(reminder.todoId, (counts.get(reminder.todoId) ?? 0) + 1);
    }
    return counts;
  });

  /** Scheduled advanced reminders per to-do id, counted once for every row that shows them. */
  const scheduledAdvancedCounts = computed(() => {
    const counts = new Map<string, number>();
    for (const reminder of reminders()) {
      if (reminder.status === 'scheduled') counts.set(reminder.todoId, (counts.get(reminder.todoId) ?? 0) + 1);
    }
    return counts;
  });

  const hasFiredBasic = (todo: Pick<TodoRecord, 'reminderFired' | 'remindAt'>) => todo.reminderFired && !!todo.remindAt;

  /** Live, open to-dos with a fired reminder, latest `remindAt` first (none last). */
  const pendingReminders = computed(() => {
    const fired = firedAdvancedCounts.value;
    return [...ctx.todosWithReminders()]
      .map(todoEntry)
      .filter((entry) => isLiveOpen(entry) && (hasFiredBasic(entry) || fired.has(entry.id)))
      .sort((a, b) => {
        if (!a.remindAt || !b.remindAt) return (a.remindAt ? 0 : 1) - (b.remindAt ? 0 : 1);
        return compareText(b.remindAt, a.remindAt);
      })
      .map((entry) => entry.todo);
  });

  /**
   * Fired reminders of live, open to-dos: each one's own (also one marked fired without a time,
   * which the list leaves out) and its advanced ones.
   */
  const pendingReminderCount = computed(() => {
    const fired = firedAdvancedCounts.value;
    let count = 0;
    for (const todo of ctx.todosWithReminders()) {
      const entry = todoEntry(todo);
      if (isLiveOpen(entry)) count += (entry.reminderFired ? 1 : 0) + (fired.get(entry.id) ?? 0);
    }
    return count;
  });

  function advancedRemindersForTodo(todoId: string): AdvancedReminder[] {
    return reminders()
      .filter((reminder) => reminder.todoId === todoId && reminder.status !== 'dismissed')
      .sort((a, b) => compareText(a.remindAt, b.remindAt) || compareText(a.createdAt, b.createdAt));
  }

  function isFarEnoughFromOthers(todo: TodoRecord, time: number): boolean {
    const near = (other: number | null) => other !== null && Math.abs(other - time) < minReminderSpacingMs;
    if (near(timeOf(todo.remindAt))) return false;
    return !reminders().some(
      (reminder) => reminder.todoId === todo.id && reminder.status === 'scheduled' && near(timeOf(reminder.remindAt)),
    );
  }

  /** The new reminder, or null when the to-do does not qualify or the time breaks a limit. */
  function addAdvancedReminder(todoId: string, input: AdvancedReminderInput): AdvancedReminder | null {
    const todo = ctx.todoById(todoId);
    const time = instantOf(input.remindAt);
    if (!todo || !isLiveOpen(todo) || time === null || time <= Date.now()) return null;
    const kept = reminders().filter((reminder) => reminder.todoId === todoId && reminder.status !== 'dismissed');
    if (kept.length >= maxAdvancedRemindersPerTodo || !isFarEnoughFromOthers(todo, time)) return null;
    const now = nowTimestamp();
    const reminder: AdvancedReminder = {
      id: newId(),
      todoId,
      remindAt: toLocalTimestamp(new Date(time)),
      kind: input.kind,
      label: cutText(input.label.trim(), lengths.reminderLabel) || defaultAdvancedReminderLabel,
      ...reminderNumbersOf(input),
      status: 'scheduled',
      firedAt: null,
      dismissedAt: null,
      createdAt: now,
      updatedAt: now,
    };
    ctx.scheduleSave(0);
    return appendRecord(reminders(), reminder);
  }

  function deleteAdvancedReminder(id: string): boolean {
    if (removeWhere(reminders(), (reminder) => reminder.id === id) === 0) return false;
    ctx.scheduleSave(0);
    return true;
  }

  /** Marks a scheduled reminder fired; a follow-up with repeats left gets its next copy. */
  function markFired(reminder: AdvancedReminder, atTime: number): void {
    const firedAt = toLocalTimestamp(new Date(atTime));
    reminder.status = 'fired';
    reminder.firedAt = firedAt;
    reminder.updatedAt = firedAt;
    const interval = reminder.repeatIntervalMinutes;
    if (interval !== null && reminder.repeatRemaining > 0) {
      // A late firing counts the next interval from when it actually fired.
      const from = Math.max(atTime, timeOf(reminder.remindAt) ?? atTime);
      reminders().push({
        ...reminder,
        id: newId(),
        remindAt: toLocalTimestamp(new Date(from + interval * minute)),
        repeatRemaining: reminder.repeatRemaining - 1,
        status: 'scheduled',
        firedAt: null,
        dismissedAt: null,
      });
    }
  }

  const timeOfFiring = (at: Date | number) => (typeof at === 'number' ? at : at.getTime());

  function fireAdvancedReminder(id: string, at: Date | number = Date.now()): AdvancedReminder | null {
    const reminder = reminders().find((each) => each.id === id && each.status === 'scheduled');
    if (!reminder) return null;
    markFired(reminder, timeOfFiring(at));
    ctx.scheduleSave(0);
    return reminder;
  }

  /** Fires many at once in one pass over the list, as the reminder loop does after a long sleep. */
  function fireAdvancedReminders(ids: readonly string[], at: Date | number = Date.now()): number {
    if (ids.length === 0) return 0;
    const wanted = new Set(ids);
    const atTime = timeOfFiring(at);
    // Copies pushed while firing are new and scheduled: they are not in `wanted`.
    // Found on the plain records (a pass over reactive ones is many times slower), changed
    // through their reactive views so that the views follow.
    const due = toRaw(reminders()).filter((each) => each.status === 'scheduled' && wanted.has(each.id));
    for (const reminder of due) markFired(reactive(reminder), atTime);
    if (due.length > 0) ctx.scheduleSave(0);
    return due.length;
  }

  function changeFiredReminders(todo: TodoRecord, change: Partial<AdvancedReminder>): void {
    const updatedAt = nowTimestamp();
    for (const reminder of reminders()) {
      if (reminder.todoId === todo.id && reminder.status === 'fired') Object.assign(reminder, change, { updatedAt });
    }
  }

  /** Moves every fired reminder of the to-do to the date; a reminder still waiting stays. */
  function snoozeTodoReminderUntil(given: TodoRecord, date: string | Date | number): void {
    const time = instantOf(date);
    if (time === null) return;
    const todo = findTodo(given);
    const until = toLocalTimestamp(new Date(time));
    if (todo.reminderFired) {
      todo.remindAt = until;
      todo.reminderFired = false;
    }
    changeFiredReminders(todo, { remindAt: until, status: 'scheduled', firedAt: null, dismissedAt: null });
    ctx.scheduleSave(0);
  }

  function snoozeTodoReminder(todo: TodoRecord, minutes: number = defaultSnoozeMinutes): void {
    snoozeTodoReminderUntil(todo, Date.now() + minutes * minute);
  }

  function dismissTodoReminder(given: TodoRecord): void {
    const todo = findTodo(given);
    if (todo.reminderFired) {
      todo.remindAt = null;
      todo.reminderFired = false;
    }
    changeFiredReminders(todo, { status: 'dismissed', dismissedAt: nowTimestamp() });
    ctx.scheduleSave(0);
  }

  return {
    pendingReminders,
    pendingReminderCount,
    advancedRemindersForTodo,
    scheduledAdvancedCounts,
    addAdvancedReminder,
    deleteAdvancedReminder,
    fireAdvancedReminder,
    fireAdvancedReminders,
    snoozeTodoReminder,
    snoozeTodoReminderUntil,
    dismissTodoReminder,
  };
}
