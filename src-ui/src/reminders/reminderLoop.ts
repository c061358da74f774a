// The only reminder timer of the program: finds what is due, marks it fired, saves, and tells the
// user in the panel when they are looking at it, else through a system notification.
import { reactive, watch } from 'vue';
import { isNativeHost, showSystemNotification } from '@/bridge/native';
import { appWindow } from '@/bridge/window';
import type { AppStore } from '@/store/app';
import { plainList } from '@/store/snapshotChanges';
import { basicReminderLabel, dueReminders, nextReminderDelay, type DueReminder, type QuietHours } from './timing';

export const reminderTitle = '待办提醒';

export interface ReminderLoopDeps {
  store: AppStore;
  showNotice(title: string, message: string): void;
  showReminderToast(todoId: string, text: string): void;
}

function quietHoursSettings(store: AppStore): QuietHours {
  const settings = store.settings;
  return {
    enabled: settings.quietHoursEnabled === true,
    start: settings.quietHoursStart ?? '22:00',
    end: settings.quietHoursEnd ?? '07:00',
  };
}

/** What the reminder says of its to-do: the title, and the label when it tells more. */
function reminderText(entry: DueReminder): string {
  const label = entry.label;
  return label && label !== basicReminderLabel ? `${entry.todo.title} · ${label}` : entry.todo.title;
}

/**
 * The records the timing reads, as plain objects (reactive reads cost many times more): of the
 * to-dos only those a reminder can concern.
 */
function plainRecords(store: AppStore) {
  return { todos: store.todosWithReminders(), advanced: plainList(store.snapshot.advancedReminders) };
}

async function windowFocused(): Promise<boolean> {
  try {
    return (await appWindow.isFocused()) === true;
  } catch {
    return false;
  }
}

async function notified(title: string, body: string): Promise<boolean> {
  try {
    return await showSystemNotification(title, body);
  } catch {
    return false;
  }
}

export function startReminderLoop(deps: ReminderLoopDeps) {
  const { store } = deps;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const collapsed = () => store.settings.isCollapsed === true;

  async function notifyReminders(due: DueReminder[]): Promise<void> {
    const inPanel = !collapsed() && (!isNativeHost() || (await windowFocused()));
    const [first] = due;
    if (!first) return;
    if (due.length > 1) {
      const text = `有 ${due.length} 条提醒待处理，可在提醒中心统一查看`;
      if (inPanel || !(await notified(reminderTitle, `${text}\n打开待办查看详情`))) {
        if (!collapsed()) deps.showNotice(reminderTitle, text);
      }
      return;
    }
    const text = reminderText(first);
    if (inPanel || !(await notified(reminderTitle, `${text}\n打开待办可完成或稍后处理`))) {
      if (!collapsed()) deps.showReminderToast(first.todo.id, text);
    }
  }

  function checkDueReminders(): void {
    const now = Date.now();
    const { todos, advanced } = plainRecords(store);
    const due = dueReminders(todos, advanced, now, quietHoursSettings(store));
    if (due.length === 0) return;
    const advancedIds: string[] = [];
    for (const entry of due) {
      // Changed through the reactive view, so that the views follow.
      if (entry.reminderId === null) reactive(entry.todo).reminderFired = true;
      else advancedIds.push(entry.reminderId);
    }
    store.fireAdvancedReminders(advancedIds, now);
    store.scheduleSave(0);
    void notifyReminders(due);
  }

  function armReminderTimer(): void {
    clearTimeout(timer);
    timer = undefined;
    const { todos, advanced } = plainRecords(store);
    const delay = nextReminderDelay(todos, Date.now(), advanced, quietHoursSettings(store));
    if (delay === null) return;
    timer = setTimeout(() => {
      checkDueReminders();
      armReminderTimer();
    }, delay);
  }

  /** What fell due meanwhile fires now, and the timer runs from the clock as it is now. */
  function catchUp(): void {
    checkDueReminders();
    armReminderTimer();
  }

  function onReturn(): void {
    if (document.visibilityState !== 'hidden') catchUp();
  }

  // Every edit bumps the revision: watching it and the snapshot itself catches each change of a
  // reminder's inputs (times, states, quiet hours) without tracking every field of every record.
  const stopWatch = watch(() => [store.editRevision, store.snapshot], armReminderTimer);
  window.addEventListener('focus', onReturn);
  document.addEventListener('visibilitychange', onReturn);
  catchUp();

  return {
    armReminderTimer,
    /** The wall clock moved (a resume, a set clock): the timer, on the monotonic clock, is stale. */
    clockChanged: catchUp,
    stop(): void {
      stopWatch();
      window.removeEventListener('focus', onReturn);
      document.removeEventListener('visibilitychange', onReturn);
      clearTimeout(timer);
    },
  };
}

export type ReminderLoop = ReturnType<typeof startReminderLoop>;
