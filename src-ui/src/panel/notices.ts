// The panel's one notice at a time: plain notices that time out, and reminder toasts that shrink
// to a count line but stay until the user acts on them.
import { ref, watch } from 'vue';
import type { PanelNotice } from '@/ui/events';

export const noticeMs = 3_600;
export const reminderCompactMs = 15_000;
export const reminderToastTitle = '待办提醒';

export function createPanelNotices() {
  const notice = ref<PanelNotice | null>(null);
  let timer: ReturnType<typeof setTimeout> | undefined;

  function show(next: PanelNotice, after: number, then: () => void): void {
    clearTimeout(timer);
    notice.value = next;
    timer = setTimeout(then, after);
  }

  function showNotice(title: string, message: string, success = false): void {
    showNotices([{ title, message, success }]);
  }

  /** Plain notices one after another, each for the time of one; a newer notice drops the rest. */
  function showNotices(list: ReadonlyArray<{ title: string; message: string; success?: boolean }>): void {
    const [first, ...rest] = list;
    if (!first) return;
    const { title, message, success = false } = first;
    show({ title, message, success }, noticeMs, rest.length ? () => showNotices(rest) : dropNotice);
  }

  function showReminderToast(todoId: string, text: string): void {
    show({ title: reminderToastTitle, message: text, todoId, compact: false }, reminderCompactMs, () => {
      if (notice.value?.todoId === todoId) notice.value = { ...notice.value, compact: true };
    });
  }

  function dropNotice(): void {
    clearTimeout(timer);
    timer = undefined;
    notice.value = null;
  }

  return { notice, showNotice, showNotices, showReminderToast, dropNotice, dispose: () => clearTimeout(timer) };
}

export type PanelNotices = ReturnType<typeof createPanelNotices>;

/** What a reminder toast speaks of: the to-dos whose reminders wait, and how many reminders. */
export interface WaitingReminders {
  readonly pendingReminders: ReadonlyArray<{ readonly id: string }>;
  readonly pendingReminderCount: number;
}

/** A reminder toast with nothing left to say goes: its to-do was done, snoozed or dismissed
 *  elsewhere, or, once compact, no reminder waits any more. Returns the stop of the watch. */
export function dropSpentReminderToasts(notices: PanelNotices, reminders: WaitingReminders): () => void {
  return watch(
    () => {
      const shown = notices.notice.value;
      if (shown?.todoId === undefined) return false;
      if (shown.compact) return reminders.pendingReminderCount === 0;
      return !reminders.pendingReminders.some((todo) => todo.id === shown.todoId);
    },
    (spent) => spent && notices.dropNotice(),
  );
}
