import { bench, describe, vi } from 'vitest';
import { installFakeShell } from '@/testing/fakeShell';
import type { AppSettings } from '@/types/snapshot';
import { createDockController } from './dockController';

// Docked and expanded: the page hears the pointer leave, and the poll that wakes finds it inside
// after all, so it sleeps again. One fake-timer step of 260 ms runs exactly that one poll; the
// benchmark's own clock stays real. The overlay query is left out:
// this DOM's selector engine is hundreds of times slower than a browser's, so it would measure
// the test DOM rather than the controller.
const metrics = {
  left: 1440, top: 0, physicalLeft: 1440, physicalTop: 0, width: 480, height: 680, workLeft: 0, workTop: 0,
  workWidth: 1920, workHeight: 1040, scaleFactor: 1, cursorInside: true, nearRightEdge: true,
};

vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
installFakeShell({
  widget_metrics: () => metrics,
  dock_window: () => metrics,
  auto_collapse_window: () => false,
  configure_window_policy: () => null,
  'window.outer_size': () => ({ width: 480, height: 680 }),
  'window.is_visible': () => true,
  'window.set_min_size': () => null,
});
const settings = { isSideDocked: true, isSideDockExpanded: true, isCollapsed: false } as AppSettings;
const controller = await createDockController(() => settings, () => {}, () => false);

describe('dock controller', () => {
  bench('one docking poll (target: under 1 ms)', async () => {
    controller?.pointerLeft();
    await vi.advanceTimersByTimeAsync(260);
  });
});
