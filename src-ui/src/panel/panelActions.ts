// The panel's own actions: what the title bar, the side rail, the system menu, the keyboard map
// and the settings dialog ask of it, beyond plain store edits.
import { nextTick, ref } from 'vue';
import { exitApp, hideMainWindow, setDesktopLayer, showQuickAdd, startWindowResize } from '@/bridge/native';
import { errorText } from '@/bridge/withTimeout';
import type { DockController } from '@/dock/dockController';
import type { ResizeDirection } from '@/shell/bridge';
import type { AppStore } from '@/store/app';
import type { OverlayKey } from '@/store/overlays';
import type { TodoRecord } from '@/types/snapshot';
import { rowElement } from '@/board/listCursor';
import { scrollBehavior } from '@/ui/motion';
import type { SettingsPage } from '@/settings/SettingsDialog.vue';
import type { PanelNotices } from './notices';
import { createQuitter } from './quitting';

export type RailExpandKind = 'add' | 'archive' | 'reminders' | 'notes';
export type SystemMenuActionId =
  | 'quick-add' | 'search' | 'unplanned' | 'reminders' | 'tags' | 'templates' | 'trash' | 'settings' | 'quit';

export const hideGuardMs = 250;
export const resizeGuardMs = 8_000;
export const focusPulseMs = 2_200;
/** The shell's own refusal is English; the user reads this instead. */
export const resizeFailedText = '无法调整面板大小，请重试';

type Timer = ReturnType<typeof setTimeout> | undefined;

export interface PanelActionDeps {
  store: AppStore;
  notices: PanelNotices;
  dock(): DockController | null;
}

export function createPanelActions({ store, notices, dock }: PanelActionDeps) {
  const settingsPage = ref<SettingsPage>('general');
  let hiding = false;
  let quickAddPending = false;
  let resizeGuard: Timer;
  let focusPulse: Timer;

  /** Docking is best effort: a failed dock call leaves the panel working as it is. */
  async function expand(): Promise<void> {
    await dock()?.expand().catch(() => {});
  }

  function activateTodoList(): void {
    const board = store.todoCategory;
    if (board) store.activateCategory(board.id);
  }

  function closeMenus(): void {
    store.appMenuOpen = false;
    store.addMenuOpen = false;
    store.openTodoMenuId = null;
  }

  async function openOverlay(key: OverlayKey, options: { expand?: boolean; todoList?: boolean } = {}): Promise<void> {
    if (options.expand !== false) await expand();
    if (options.todoList) activateTodoList();
    store.openGlobalOverlay(key);
  }

  const openSearch = () => openOverlay('search');
  const openTagManager = () => openOverlay('tags', { todoList: true });

  function openReminderCenter(): Promise<void> {
    notices.dropNotice();
    return openOverlay('reminders', { todoList: true });
  }

  async function openQuickAdd(): Promise<void> {
    store.appMenuOpen = false;
    if (quickAddPending) return;
    quickAddPending = true;
    try {
      await showQuickAdd();
    } catch (error) {
      notices.showNotice('无法打开快速添加', errorText(error));
    } finally {
      quickAddPending = false;
    }
  }

  async function handleRailExpand(kind?: RailExpandKind): Promise<void> {
    await expand();
    await nextTick();
    if (kind === 'add') {
      store.closeGlobalOverlays();
      // The dialog suggests the name and selects it as it opens.
      store.addMenuOpen = true;
    } else if (kind === 'archive') store.openGlobalOverlay('archive');
    else if (kind === 'reminders') await openReminderCenter();
    else if (kind === 'notes') store.openGlobalOverlay('notes');
  }

  const quitApp = createQuitter({
    flushBeforeExit: () => store.flushBeforeExit(),
    exitApp,
    showNotice: notices.showNotice,
  });

  async function handleSystemMenuAction(id: SystemMenuActionId): Promise<void> {
    switch (id) {
      case 'quick-add': return openQuickAdd();
      case 'search': return openSearch();
      case 'unplanned': return openOverlay('unplanned', { todoList: true });
      case 'reminders': return openReminderCenter();
      case 'tags': return openTagManager();
      case 'templates': return openOverlay('templates', { todoList: true });
      case 'trash': return openOverlay('trash', { expand: false });
      case 'settings':
        settingsPage.value = 'general';
        store.openGlobalOverlay('settings');
        return;
      case 'quit': return quitApp();
    }
  }

  /** The row takes the cursor and the focus, ahead of the closing drawer giving its own back. */
  async function revealTodo(todo: TodoRecord): Promise<void> {
    store.locateTodo(todo);
    store.keyboardTodoId = todo.id;
    store.closeGlobalOverlays();
    await nextTick();
    const row = rowElement(todo.id);
    row?.focus({ preventScroll: true });
    row?.scrollIntoView({ block: 'center', behavior: scrollBehavior() });
    clearTimeout(focusPulse);
    focusPulse = setTimeout(() => store.clearTodoFocus(todo.id), focusPulseMs);
  }

  async function toggleAlwaysOnTop(): Promise<void> {
    const value = store.settings.alwaysOnTop === false;
    try {
      await setDesktopLayer(value);
    } catch (error) {
      notices.showNotice('置顶设置失败', errorText(error));
      return;
    }
    store.settings.alwaysOnTop = value;
    store.settings.desktopLayer = value;
    store.scheduleSave(0);
  }

  async function setAutoCollapse(on: boolean): Promise<void> {
    const controller = dock();
    if (controller) await controller.setAutoCollapse(on).catch(() => {});
    else {
      // Outside the desktop host there is no controller to store the choice.
      store.settings.isAutoSideCollapseEnabled = on;
      store.scheduleSave(0);
    }
  }

  async function hidePanel(): Promise<void> {
    if (hiding) return;
    hiding = true;
    store.closeGlobalOverlays();
    closeMenus();
    void store.flushBeforeExit();
    try {
      await hideMainWindow();
    } catch {
      // The window stays; the user can hide it again.
    } finally {
      setTimeout(() => (hiding = false), hideGuardMs);
    }
  }

  async function resetPanelLayout(): Promise<void> {
    store.appMenuOpen = false;
    await dock()?.resetLayout().catch(() => {});
    notices.showNotice('面板已复位', '已恢复默认大小并停靠到当前屏幕右侧', true);
  }

  async function startPanelResize(direction: ResizeDirection): Promise<void> {
    dock()?.setInteractionBlocked(true);
    clearTimeout(resizeGuard);
    resizeGuard = setTimeout(() => dock()?.setInteractionBlocked(false), resizeGuardMs);
    try {
      await startWindowResize(direction);
    } catch {
      clearTimeout(resizeGuard);
      dock()?.setInteractionBlocked(false);
      store.lastError = resizeFailedText;
    }
  }

  function dispose(): void {
    clearTimeout(resizeGuard);
    clearTimeout(focusPulse);
  }

  return {
    settingsPage,
    expand,
    closeMenus,
    openSearch,
    openReminderCenter,
    openTagManager,
    handleRailExpand,
    handleSystemMenuAction,
    revealTodo,
    toggleAlwaysOnTop,
    setAutoCollapse,
    hidePanel,
    quitApp,
    resetPanelLayout,
    startPanelResize,
    dispose,
  };
}
