// The panel's life in the main window: start-up in its fixed order, the native and page-wide
// listeners, the pointer and focus news for the dock controller, and tear-down.
import { nextTick, onBeforeUnmount, onMounted, ref, watch } from 'vue';
import { emitToWindow, getStartupHealth, isNativeHost, listenShellEvent, setDesktopLayer } from '@/bridge/native';
import { createDockController, type DockController } from '@/dock/dockController';
import { modalView } from '@/dock/overlays';
import { quickAddContextOf } from '@/quickAdd/context';
import {
  quickAddContextEvent,
  quickAddContextRequestEvent,
  quickAddRequestEvent,
  quickAddResetEvent,
  quickAddResultEvent,
} from '@/quickAdd/messages';
import { startReminderLoop, type ReminderLoop } from '@/reminders/reminderLoop';
import type { AppStore } from '@/store/app';
import { isEditableElement } from '@/ui/editable';
import { focusableElements } from '@/ui/focusTrap';
import { focusHome } from '@/ui/focusable';
import { watchBlockingOverlays } from './blockingOverlays';
import { startDayClock } from './dayClock';
import { noticeEvent, type PanelNotice } from '@/ui/events';
import { createItemMenuForwarding } from './itemMenuForwarding';
import { createPanelKeydown } from './keyboardMap';
import { createPanelNotices, dropSpentReminderToasts } from './notices';
import { createPanelActions } from './panelActions';
import { createQuickAddResponder } from './quickAddAnswers';
import { watchSavingAnnouncement } from './savingAnnouncement';
import { startupNotices } from './startupNotice';
import { listenForThemeChanges } from './themeListeners';

/** From the native side: the wall clock moved against the time that passed (a resume, a set clock). */
const clockChangedEvent = 'clock-changed';

/** How long the panel waits for its first frames when it draws none (hidden to the tray). */
const firstFramesLimitMs = 500;

/**
 * Resolves once the page has drawn two frames, which the shell shows the window with, or after
 * the limit in a window that draws none.
 */
function firstFramesDrawn(): Promise<void> {
  return new Promise((drawn) => {
    const limit = setTimeout(drawn, firstFramesLimitMs);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(limit);
      drawn();
    })));
  });
}

export function usePanel(store: AppStore) {
  const notices = createPanelNotices();
  let dock: DockController | null = null;
  const actions = createPanelActions({ store, notices, dock: () => dock });
  const liveText = ref('');
  const teardown: Array<() => void> = [notices.dispose, actions.dispose];
  let reminderLoop: ReminderLoop | null = null;
  let unmounted = false;
  let pointerInside = false;
  // Opened by the show-panel shortcut (or the tray icon) with the pointer anywhere: it stays open
  // while it holds the keyboard focus, until the pointer has been over it and left.
  let openedByKeyboard = false;

  function addListener(target: EventTarget, type: string, handler: (event: never) => void, capture = false): void {
    target.addEventListener(type, handler as EventListener, capture);
    teardown.push(() => target.removeEventListener(type, handler as EventListener, capture));
  }

  function listenNative(event: string, handler: (payload: unknown) => void): void {
    listenShellEvent(event, handler).then(
      (stop) => (unmounted ? stop() : teardown.push(stop)),
      () => {},
    );
  }

  async function showStartupHealth(): Promise<void> {
    const health = await getStartupHealth().catch(() => null);
    notices.showNotices(startupNotices(health, store.editsInterrupted));
  }

  async function focusDraft(): Promise<void> {
    openedByKeyboard = true;
    // The shortcut may come while the panel is still starting: it opens the panel once it can dock.
    await dockMade;
    // Blocked before expanding: the watcher must not collapse the panel before the composer has the focus.
    dock?.setEditingBlocked(true);
    await actions.expand();
    await nextTick();
    // A modal view keeps the keys: the composer behind it must not take them.
    const modal = modalView();
    if (!modal) focusHome();
    else if (!modal.contains(document.activeElement)) focusableElements(modal)[0]?.focus();
    evaluateEditing(document.activeElement);
  }

  let dockIsMade: () => void = () => {};
  const dockMade = new Promise<void>((resolve) => (dockIsMade = resolve));

  async function showPanel(shown: () => void): Promise<void> {
    store.settings.desktopLayer = store.settings.alwaysOnTop !== false;
    // A hidden page lays nothing out: laid out now, the first frame after the window maps (the
    // window stays unseen until it is drawn) is only painted.
    void document.documentElement.offsetHeight;
    // The first layer call is what shows the panel.
    await setDesktopLayer(store.settings.desktopLayer).catch(() => {});
    shown();
    // Blocking overlays come and go with the views; the controller must know at once.
    const overlays = watchBlockingOverlays(document, (blocked) => dock?.setUiBlocked(blocked));
    teardown.push(overlays.stop);
    dock = await createDockController(() => store.settings, () => store.scheduleSave(), () => overlays.blocked)
      .catch(() => null);
    dockIsMade();
    const controller = dock;
    if (!controller) return;
    if (unmounted) return controller.dispose();
    teardown.push(() => controller.dispose());
    controller.setUiBlocked(overlays.blocked);
  }

  function evaluateEditing(element: EventTarget | null): void {
    dock?.setEditingBlocked(openedByKeyboard || (pointerInside && isEditableElement(element)));
  }

  function windowBlurred(event: FocusEvent): void {
    if (event.target !== window || !openedByKeyboard) return;
    openedByKeyboard = false;
    evaluateEditing(document.activeElement);
  }

  const pointer = {
    enter(): void {
      pointerInside = true;
      dock?.pointerEntered();
      evaluateEditing(document.activeElement);
    },
    leave(): void {
      pointerInside = false;
      openedByKeyboard = false;
      dock?.setEditingBlocked(false);
      dock?.pointerLeft();
    },
    focusIn(event: FocusEvent): void {
      evaluateEditing(event.target);
    },
    focusOut(): void {
      setTimeout(() => evaluateEditing(document.activeElement));
    },
  };

  /** The to-do a reminder toast names, unless it has gone to the trash or for good. */
  function liveTodo(todoId: string) {
    const todo = store.todoById(todoId);
    return todo?.deletedAt === null ? todo : undefined;
  }

  function snoozeReminder(todoId: string): void {
    const todo = liveTodo(todoId);
    if (!todo) return;
    store.snoozeTodoReminder(todo, 10);
    notices.dropNotice();
    reminderLoop?.armReminderTimer();
  }

  function completeReminder(todoId: string): void {
    const todo = liveTodo(todoId);
    if (todo && !todo.isDone) store.toggleTodo(todo);
    notices.dropNotice();
    reminderLoop?.armReminderTimer();
  }

  /** The quick-add window gets the panel's tags and settings when its page starts and at each showing. */
  function sendQuickAddContext(): void {
    if (!store.ready) return;
    emitToWindow('quick-add', quickAddContextEvent, quickAddContextOf(store.snapshot)).catch(() => {});
  }

  /** Once the guide has gone, the composer takes the focus. */
  function focusHomeWhenGuideEnds(done: boolean): void {
    if (done) void nextTick(focusHome);
  }

  function closeAll(): void {
    store.closeGlobalOverlays();
    store.weekReportOpen = false;
  }

  /**
   * The quick-add window is heard from the moment the panel is seen. A to-do it sends while the
   * rest of a large load is on its way is added once the whole has come.
   */
  function listenForQuickAdd(whole: Promise<void>): void {
    const send = (result: unknown) => emitToWindow('quick-add', quickAddResultEvent, result);
    const respond = createQuickAddResponder(store, send);
    listenNative(quickAddRequestEvent, (payload) => void whole.then(() => respond(payload)));
    listenNative(quickAddResetEvent, sendQuickAddContext);
    listenNative(quickAddContextRequestEvent, sendQuickAddContext);
  }

  /**
   * A quit is heard from the moment the panel is seen: it stores what is unsaved, then ends; so is
   * the show-panel shortcut (or the tray icon), which may come at once. The rest of a large load is
   * read once the first view is on the screen: reading it sooner would hold back the frames that
   * show it.
   */
  async function showFirstView(shown: () => void, restToCome: boolean, whole: Promise<void>): Promise<void> {
    if (unmounted || !isNativeHost()) return;
    listenNative('request-app-quit', () => void actions.quitApp());
    listenNative('focus-draft', () => void focusDraft());
    listenForQuickAdd(whole);
    await showPanel(shown);
    if (restToCome) await firstFramesDrawn();
  }

  onMounted(async () => {
    // The start-up save waits until the panel is shown: with many to-dos it takes a while.
    const releaseSaves = store.holdSaves();
    teardown.push(releaseSaves);
    // The first view is shown as soon as it can be, before the rest of the to-dos has come (the
    // store holds the panel inert until then); listeners that edit wait for all of it.
    let loadedWhole = (): void => {};
    const whole = new Promise<void>((resolve) => (loadedWhole = resolve));
    await store.initialize((restToCome) => showFirstView(releaseSaves, restToCome, whole));
    loadedWhole();
    store.refreshThemeAccess();
    if (unmounted) return;
    teardown.push(listenForThemeChanges(store));
    addListener(window, noticeEvent, (event: CustomEvent<PanelNotice | null>) => {
      if (event.detail) notices.showNotice(event.detail.title, event.detail.message, event.detail.success === true);
    });
    if (isNativeHost()) await showStartupHealth();
    addListener(window, 'keydown', createPanelKeydown(store, actions));
    addListener(window, 'blur', windowBlurred);
    addListener(document, 'contextmenu', createItemMenuForwarding(() => store.openTodoMenuId), true);
    releaseSaves();
    if (unmounted) return;
    teardown.push(watch(() => store.settings.isCollapsed === true, (collapsed) => collapsed && closeAll(), { flush: 'sync' }));
    teardown.push(watchSavingAnnouncement(liveText, () => store.saving, () => store.lastError));
    reminderLoop = startReminderLoop({
      store,
      showNotice: notices.showNotice,
      showReminderToast: notices.showReminderToast,
    });
    teardown.push(reminderLoop.stop);
    const dayClock = startDayClock(store.refreshToday);
    teardown.push(dayClock.stop);
    if (isNativeHost()) {
      listenNative(clockChangedEvent, () => {
        dayClock.clockChanged();
        reminderLoop?.clockChanged();
      });
    }
    teardown.push(dropSpentReminderToasts(notices, store));
    // The first-run guide is modal and holds the focus itself; once it is done, the composer.
    teardown.push(watch(() => store.settings.onboardingCompleted !== false, focusHomeWhenGuideEnds, { flush: 'post' }));
    await nextTick();
    if (store.settings.onboardingCompleted !== false) focusHome();
  });

  onBeforeUnmount(() => {
    unmounted = true;
    for (const stop of teardown.splice(0)) stop();
    void store.flushBeforeExit();
  });

  return { store, notices, actions, liveText, pointer, snoozeReminder, completeReminder };
}
