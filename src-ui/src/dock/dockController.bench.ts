import { afterAll, beforeAll, bench, describe, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '@/testing/fakeShell';
import type { AppSettings } from '@/types/snapshot';
import { createDockController, type DockController } from './dockController';
import { hasBlockingOverlay } from './overlays';

// The steady state: docked and expanded with the pointer inside, a full panel in the document.
// One fake-timer step of 260 ms runs exactly one poll.
const metrics = {
  left: 1440, top: 0, physicalLeft: 1440, physicalTop: 0, width: 480, height: 680, workLeft: 0, workTop: 0,
  workWidth: 1920, workHeight: 1040, scaleFactor: 1, cursorInside: true, nearRightEdge: true,
};
let controller: DockController | null = null;

describe('dock controller', () => {
  beforeAll(async () => {
    vi.useFakeTimers();
    document.body.innerHTML = `<main class="app-shell">${'<div class="todo-item"><span>待办</span><button>···</button></div>'.repeat(600)}</main>`;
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
    controller = await createDockController(settings, () => {}, () => hasBlockingOverlay());
  });

  afterAll(() => {
    controller?.dispose();
    removeFakeShell();
    vi.useRealTimers();
  });

  bench('one docking poll (target: under 1 ms)', async () => {
    await vi.advanceTimersByTimeAsync(260);
  });
});
