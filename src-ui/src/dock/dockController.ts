// Keeps the panel's dock mode in step with where the main window stands: docks it at the right
// edge, collapses it to the strip when the pointer leaves, expands it on demand, and tells the
// native watcher when it may collapse the panel by itself. The window's size, position and dock
// state live in the snapshot's settings, so the native side restores them at the next start.
import { isNativeHost, listenShellEvent } from '@/bridge/native';
import { errorText } from '@/bridge/withTimeout';
import { dispatchNotice } from '@/ui/events';
import type { Unlisten } from '@/shell/bridge';
import { appWindow, type LogicalSize } from '@/bridge/window';
import type { AppSettings } from '@/types/snapshot';
import { installWatcherPause } from '@/ui/confirm';
import { RestartableTimer } from '@/utils/timer';
import { dockCommands, nativeWindowCollapsedEvent, type WidgetMetrics } from './dockCommands';

export type DockMode = 'free' | 'docked-expanded' | 'docked-collapsed';

export const minExpandedWidth = 360;
export const minPanelHeight = 300;
export const collapseDelayMs = 420;
export const defaultPanelSize: LogicalSize = { width: 480, height: 680 };
const collapsedWidth = 56;
const collapsedMinSize: LogicalSize = { width: collapsedWidth, height: 200 };
const expandedMinSize: LogicalSize = { width: minExpandedWidth, height: minPanelHeight };
/** Wider than this counts as expanded. */
const expandedThreshold = 64;
/** The watcher's strip is believed only at this width or less. */
const nativelyCollapsedWidth = 60;
const sizeTolerance = 0.75;
/** The controller's own placements move and resize the window; those events are not the user's. */
const moveGuardMs = 400;
const settleDelayMs = 260;
const pollIntervalMs = 260;
const resizeUnblockMs = 600;
const outsidePollsToCollapse = 2;
/** The panel's title bar, the top rows of the window (the stylesheet draws it so). */
const titleBarHeight = 52;

export interface DockController {
  /** True when the panel was collapsed and is now expanded. */
  expand(): Promise<boolean>;
  resetLayout(): Promise<void>;
  setAutoCollapse(on: boolean): Promise<void>;
  setUiBlocked(blocked: boolean): void;
  setEditingBlocked(blocked: boolean): void;
  /** A resize drag by the edges is running. */
  setInteractionBlocked(blocked: boolean): void;
  pointerEntered(): void;
  pointerLeft(): void;
  dispose(): void;
}

const modeKeys: Record<DockMode, Pick<AppSettings, 'isSideDocked' | 'isSideDockExpanded' | 'isCollapsed'>> = {
  free: { isSideDocked: false, isSideDockExpanded: false, isCollapsed: false },
  'docked-expanded': { isSideDocked: true, isSideDockExpanded: true, isCollapsed: false },
  'docked-collapsed': { isSideDocked: true, isSideDockExpanded: false, isCollapsed: true },
};

function storedDockMode(settings: AppSettings): DockMode {
  if (!settings.isSideDocked) return 'free';
  return settings.isSideDockExpanded === false ? 'docked-collapsed' : 'docked-expanded';
}

/** A stored size or position that is set: a finite number, and for sizes not zero. */
function storedSize(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : undefined;
}

function storedPosition(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

const differs = (a: number, b: number) => Math.abs(a - b) > sizeTolerance;

/** The window's outer right edge lies beyond its work area's right edge. */
function beyondRightEdge(metrics: WidgetMetrics, size: LogicalSize): boolean {
  return metrics.left + size.width - (metrics.workLeft + metrics.workWidth) > sizeTolerance;
}

/**
 * The window reaches out of its work area at the top, the bottom or the left, or, unless it is
 * the strip (whose overhang stands beyond by design), at the right.
 */
function reachesOutOfWorkArea(metrics: WidgetMetrics, size: LogicalSize, strip: boolean): boolean {
  return metrics.workTop - metrics.top > sizeTolerance || metrics.workLeft - metrics.left > sizeTolerance
    || metrics.top + size.height - (metrics.workTop + metrics.workHeight) > sizeTolerance
    || (!strip && beyondRightEdge(metrics, size));
}

/**
 * Where a free panel dropped past the work area's left, top or bottom edge goes so that its rail
 * and its title bar's controls are on screen again; null when they are.
 */
function titleBarOnScreen(metrics: WidgetMetrics): { x: number; y: number } | null {
  const lowestTop = Math.max(metrics.workTop, metrics.workTop + metrics.workHeight - titleBarHeight);
  const x = Math.max(metrics.left, metrics.workLeft);
  const y = Math.min(Math.max(metrics.top, metrics.workTop), lowestTop);
  return differs(x, metrics.left) || differs(y, metrics.top) ? { x, y } : null;
}

async function logicalOuterSize(scale: number): Promise<LogicalSize> {
  const outer = await appWindow.outerSize();
  return { width: outer.width / scale, height: outer.height / scale };
}

function isExpandedNow(): Promise<boolean> {
  return appWindow.scaleFactor().then(logicalOuterSize).then((size) => size.width > expandedThreshold, () => false);
}

/** Handler failures end that run silently: the next event or poll tries again. */
function quietly(run: () => Promise<unknown>): void {
  run().catch(() => {});
}

/**
 * Null outside the desktop host. `settings` answers the store's settings object as it is now: a
 * restore or an import replaces it. `onChange` is called after the controller changed them;
 * `isUiBusy` answers whether a blocking overlay is shown. Rejects only when the watcher cannot be
 * told the first policy; every other start step is best effort.
 */
export async function createDockController(
  settings: () => AppSettings,
  onChange: () => void,
  isUiBusy: () => boolean,
): Promise<DockController | null> {
  if (!isNativeHost()) return null;

  let mode = storedDockMode(settings());
  let guardUntil = 0;
  let outsidePolls = 0;
  let pollBusy = false;
  let pointerInside = false;
  let disposed = false;
  const blocks = { interaction: false, editing: false, ui: false, question: false };
  const moveSettle = new RestartableTimer();
  const resizeSettle = new RestartableTimer();
  const interactionUnblock = new RestartableTimer();
  const pointerCollapse = new RestartableTimer();
  const pollTimer = new RestartableTimer();
  const unlisteners: Unlisten[] = [];

  const autoCollapseOn = () => settings().isAutoSideCollapseEnabled !== false;
  const suspended = () => blocks.interaction || blocks.editing || blocks.ui || blocks.question;
  const guardMoves = () => {
    guardUntil = Date.now() + moveGuardMs;
  };
  const guarded = () => Date.now() < guardUntil;

  function policyWidth(): number {
    return Math.max(storedSize(settings().expandedWidth) ?? storedSize(settings().width) ?? defaultPanelSize.width,
      minExpandedWidth);
  }

  function sizeIsStored(): boolean {
    return storedSize(settings().expandedWidth) !== undefined || storedSize(settings().width) !== undefined;
  }

  function pushWindowPolicy(expandedWidth = policyWidth()): Promise<void> {
    return dockCommands.configureWindowPolicy({ enabled: autoCollapseOn(), expandedWidth, suspended: suspended() });
  }

  function cancelCollapse(): void {
    pointerCollapse.cancel();
    outsidePolls = 0;
  }

  function setBlock(flag: keyof typeof blocks, blocked: boolean): void {
    blocks[flag] = blocked;
    if (blocked) cancelCollapse();
    quietly(() => pushWindowPolicy());
    wakePoll();
  }

  function rememberPosition(metrics: WidgetMetrics): void {
    settings().left = metrics.left;
    settings().top = metrics.top;
    settings().physicalLeft = metrics.physicalLeft;
    settings().physicalTop = metrics.physicalTop;
  }

  function rememberSize(size: LogicalSize): void {
    settings().width = size.width;
    settings().height = size.height;
    settings().expandedWidth = size.width;
    settings().expandedHeight = size.height;
  }

  function modeDiffers(next: DockMode): boolean {
    const keys = modeKeys[next];
    return next !== mode || settings().isSideDocked !== keys.isSideDocked
      || settings().isSideDockExpanded !== keys.isSideDockExpanded || settings().isCollapsed !== keys.isCollapsed;
  }

  /** Answers whether anything changed. */
  function setDockMode(next: DockMode): boolean {
    const changed = modeDiffers(next);
    mode = next;
    Object.assign(settings(), modeKeys[next]);
    wakePoll();
    return changed;
  }

  /** Docks at the right edge, expanded or as the strip; the mode and geometry change only once placed. */
  async function applyDock(expanded: boolean, remember = true): Promise<void> {
    const metrics = await dockCommands.widgetMetrics();
    const current = await logicalOuterSize(metrics.scaleFactor);
    const expandedWidth = Math.max(storedSize(settings().expandedWidth) ?? storedSize(settings().width)
      ?? (current.width > expandedThreshold ? current.width : defaultPanelSize.width), minExpandedWidth);
    const width = expanded ? expandedWidth : collapsedWidth;
    const height = Math.min(Math.max(storedSize(settings().expandedHeight) ?? storedSize(settings().height)
      ?? current.height, minPanelHeight), metrics.workHeight);
    const next: DockMode = expanded ? 'docked-expanded' : 'docked-collapsed';
    const mustPlace = differs(current.width, width) || differs(current.height, height) || !metrics.nearRightEdge
      || reachesOutOfWorkArea(metrics, current, !expanded);

    if (!mustPlace && !modeDiffers(next)) {
      rememberPosition(metrics);
      return;
    }
    guardMoves();
    if (!expanded) await appWindow.setMinSize(collapsedMinSize);
    let placed: WidgetMetrics;
    try {
      placed = await dockCommands.dockWindow(expanded, width, height);
    } catch (error) {
      dispatchNotice('停靠失败', `面板未能停靠到屏幕右侧：${errorText(error)}`);
      throw error;
    }
    // Only a size the user set is kept; once one is stored, the window's own size may be one the
    // window system gave it (a minimum size enforced, a tiling window manager).
    if (remember && current.width > expandedThreshold && !sizeIsStored()) {
      settings().expandedWidth = current.width;
      settings().expandedHeight = current.height;
    }
    setDockMode(next);
    rememberPosition(placed);
    onChange();
    if (expanded) await appWindow.setMinSize(expandedMinSize);
  }

  async function collapseAfterPointerLeft(): Promise<void> {
    if (!autoCollapseOn() || mode !== 'docked-expanded' || settings().isPinnedExpanded || suspended() || isUiBusy()) {
      return;
    }
    const metrics = await dockCommands.widgetMetrics();
    if (!metrics.cursorInside) await applyDock(false);
  }

  async function settleMove(): Promise<void> {
    if (blocks.interaction || guarded()) return;
    const metrics = await dockCommands.widgetMetrics();
    const size = await logicalOuterSize(metrics.scaleFactor);
    // A drop beyond the right edge docks, as one just short of it does.
    if (metrics.nearRightEdge || beyondRightEdge(metrics, size)) return settleAtRightEdge(metrics, size);
    if (mode !== 'free') {
      setDockMode('free');
      if (size.width > expandedThreshold) rememberSize(size);
    }
    rememberPosition(metrics);
    onChange();
    const onScreen = titleBarOnScreen(metrics);
    // Its own move settles in turn and is remembered then.
    if (onScreen) await appWindow.setPosition(onScreen.x, onScreen.y, false);
  }

  async function settleAtRightEdge(metrics: WidgetMetrics, size: LogicalSize): Promise<void> {
    const strip = mode === 'docked-collapsed';
    if (mode === 'free' || reachesOutOfWorkArea(metrics, size, strip)) return applyDock(!strip);
    // Moved along the edge by someone else (the window manager, the off-screen guard).
    if (metrics.physicalLeft !== settings().physicalLeft || metrics.physicalTop !== settings().physicalTop) {
      rememberPosition(metrics);
      onChange();
    }
  }

  async function settleResize(): Promise<void> {
    const size = await logicalOuterSize(await appWindow.scaleFactor());
    if (size.width <= expandedThreshold) return;
    rememberSize(size);
    await pushWindowPolicy(size.width);
    onChange();
  }

  function windowMoved(): void {
    if (guarded()) return;
    moveSettle.restart(settleDelayMs, () => quietly(settleMove));
  }

  function windowResized(): void {
    if (blocks.interaction) interactionUnblock.restart(resizeUnblockMs, () => controller.setInteractionBlocked(false));
    if (guarded() || mode === 'docked-collapsed') return;
    resizeSettle.restart(settleDelayMs, () => quietly(settleResize));
  }

  /** The native side placed the strip; answers whether the mode changed. */
  function collapsedNatively(metrics: WidgetMetrics): boolean {
    const changed = setDockMode('docked-collapsed');
    rememberPosition(metrics);
    // The strip's own minimum, as when the page collapses it, so that expanding sets the
    // expanded one anew.
    appWindow.setMinSize(collapsedMinSize).catch(() => {});
    return changed;
  }

  async function nativelyCollapsed(): Promise<void> {
    const metrics = await dockCommands.widgetMetrics();
    if (metrics.width > nativelyCollapsedWidth) return;
    if (collapsedNatively(metrics)) onChange();
  }

  /**
   * Whether a poll could collapse the panel: docked and expanded, auto-collapse on, nothing
   * suspending it, and the pointer not known to be on it. Otherwise the poll sleeps until news
   * that may change this (a mode, block or auto-collapse change, the pointer leaving, the
   * window's focus or visibility) wake it.
   */
  function pollCanAct(): boolean {
    return !disposed && mode === 'docked-expanded' && autoCollapseOn() && !suspended() && !pointerInside;
  }

  /** One poll; answers whether to poll again. */
  async function poll(): Promise<boolean> {
    if (!(await appWindow.isVisible())) return false;
    const busy = isUiBusy();
    if (busy !== blocks.ui) setBlock('ui', busy);
    if (pollBusy) return true;
    if (!pollCanAct()) return false;
    pollBusy = true;
    try {
      if (await dockCommands.autoCollapseWindow(!settings().isPinnedExpanded)) {
        collapsedNatively(await dockCommands.widgetMetrics());
        onChange();
        return false;
      }
      if (settings().isPinnedExpanded) return false;
      const metrics = await dockCommands.widgetMetrics();
      outsidePolls = metrics.cursorInside ? 0 : outsidePolls + 1;
      if (outsidePolls >= outsidePollsToCollapse) {
        outsidePolls = 0;
        await applyDock(false);
      }
      // With the pointer on the panel, only its leaving can make a poll worth it again.
      return !metrics.cursorInside;
    } finally {
      pollBusy = false;
    }
  }

  // A chain of single timeouts: a hidden page throttles repeating timers but not these.
  function schedulePoll(): void {
    pollTimer.restart(pollIntervalMs, () => {
      poll().then((again) => again && schedulePoll(), () => schedulePoll());
    });
  }

  function wakePoll(): void {
    if (pollCanAct() && !pollTimer.pending) schedulePoll();
  }

  const controller: DockController = {
    async expand() {
      const metrics = await dockCommands.widgetMetrics();
      if (mode !== 'docked-collapsed' && metrics.width > expandedThreshold) return false;
      await applyDock(true);
      return true;
    },
    async resetLayout() {
      rememberSize(defaultPanelSize);
      await applyDock(true, false);
      onChange();
    },
    async setAutoCollapse(on) {
      settings().isAutoSideCollapseEnabled = on;
      if (!on) cancelCollapse();
      wakePoll();
      await pushWindowPolicy();
      onChange();
      if (on) return;
      const metrics = await dockCommands.widgetMetrics();
      if (mode === 'docked-collapsed' || metrics.width <= expandedThreshold) await applyDock(true);
    },
    setUiBlocked(blocked) {
      if (blocked !== blocks.ui) setBlock('ui', blocked);
    },
    setEditingBlocked(blocked) {
      if (blocked !== blocks.editing) setBlock('editing', blocked);
    },
    setInteractionBlocked(blocked) {
      setBlock('interaction', blocked);
    },
    pointerEntered() {
      pointerInside = true;
      cancelCollapse();
    },
    pointerLeft() {
      pointerInside = false;
      wakePoll();
      pointerCollapse.cancel();
      if (autoCollapseOn() && !suspended()) {
        pointerCollapse.restart(collapseDelayMs, () => quietly(collapseAfterPointerLeft));
      }
    },
    dispose() {
      disposed = true;
      for (const timer of [moveSettle, resizeSettle, interactionUnblock, pointerCollapse, pollTimer]) timer.cancel();
      for (const unlisten of unlisteners.splice(0)) unlisten();
    },
  };

  const { width, height, physicalLeft, physicalTop, left, top } = settings();
  if (storedSize(width) !== undefined && storedSize(height) !== undefined) {
    guardMoves();
    await appWindow.setSize({ width: width as number, height: height as number }).catch(() => {});
    const physical = storedPosition(physicalLeft) !== undefined && storedPosition(physicalTop) !== undefined;
    const logical = storedPosition(left) !== undefined && storedPosition(top) !== undefined;
    if (physical) await appWindow.setPosition(physicalLeft as number, physicalTop as number, true).catch(() => {});
    else if (logical) await appWindow.setPosition(left as number, top as number, false).catch(() => {});
  }
  await pushWindowPolicy();
  if (mode === 'free') {
    const near = await dockCommands.widgetMetrics().then((metrics) => metrics.nearRightEdge, () => false);
    if (near) await applyDock(true).catch(() => {});
  } else {
    await applyDock(mode === 'docked-expanded').catch(() => {});
  }
  // The watcher may have made the window the strip meanwhile; the expanded minimum would widen it.
  if (mode !== 'docked-collapsed' && await isExpandedNow()) await appWindow.setMinSize(expandedMinSize).catch(() => {});

  // The question of a confirmation counts as a block: the watcher must not collapse around it.
  const uninstallPause = installWatcherPause(async (paused) => {
    blocks.question = paused;
    if (paused) cancelCollapse();
    await pushWindowPolicy();
  });
  unlisteners.push(uninstallPause);
  const listen = async (subscribe: Promise<Unlisten>) => {
    const unlisten = await subscribe;
    if (disposed) unlisten();
    else unlisteners.push(unlisten);
  };
  await Promise.all([
    listen(listenShellEvent(nativeWindowCollapsedEvent, () => quietly(nativelyCollapsed))),
    listen(appWindow.onMoved(windowMoved)),
    listen(appWindow.onResized(windowResized)),
  ]);
  for (const [target, type] of [[window, 'focus'], [window, 'blur'], [document, 'visibilitychange']] as const) {
    target.addEventListener(type, wakePoll);
    unlisteners.push(() => target.removeEventListener(type, wakePoll));
  }
  wakePoll();
  return controller;
}
