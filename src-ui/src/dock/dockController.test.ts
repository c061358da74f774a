import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { noticeEvent } from '@/ui/events';
import { installFakeShell, removeFakeShell, type FakeShell } from '@/testing/fakeShell';
import type { AppSettings } from '@/types/snapshot';
import { answerQuestions } from '@/testing/questions';
import { confirmAction } from '@/ui/confirm';
import { createDockController, type DockController, type DockMode } from './dockController';
import { blockingOverlaySelector, hasBlockingOverlay } from './overlays';

// One window on a 1920 × 1040 work area at scale 1, as the native side would move it.
interface Desk {
  x: number;
  y: number;
  width: number;
  height: number;
  cursorInside: boolean;
  visible: boolean;
  nativeCollapse: boolean;
  failDock: boolean;
}

const work = { width: 1920, height: 1040 };

function metricsOf(desk: Desk) {
  return {
    left: desk.x, top: desk.y, physicalLeft: desk.x, physicalTop: desk.y, width: desk.width, height: desk.height,
    workLeft: 0, workTop: 0, workWidth: work.width, workHeight: work.height, scaleFactor: 1,
    cursorInside: desk.cursorInside, nearRightEdge: Math.abs(work.width - (desk.x + desk.width)) <= 80,
  };
}

function installDesk(desk: Desk): FakeShell {
  const shell: FakeShell = installFakeShell({
    widget_metrics: () => metricsOf(desk),
    dock_window: (args) => {
      if (desk.failDock) throw 'X11: cannot place window';
      const { width, height } = args as { width: number; height: number };
      Object.assign(desk, { width, height: Math.min(height, work.height), x: work.width - width });
      // The placement's own events, which the move guard must swallow.
      shell.deliver('shell:window-moved', { x: desk.x, y: desk.y });
      shell.deliver('shell:window-resized', { width: desk.width, height: desk.height });
      return metricsOf(desk);
    },
    auto_collapse_window: (args) => {
      if (!(args as { enabled: boolean }).enabled || !desk.nativeCollapse) return false;
      Object.assign(desk, { width: 56, x: work.width - 56 });
      return true;
    },
    configure_window_policy: () => null,
    'window.outer_size': () => ({ width: desk.width, height: desk.height }),
    'window.scale_factor': () => 1,
    'window.is_visible': () => desk.visible,
    'window.set_size': (args) => Object.assign(desk, args),
    'window.set_position': (args) => Object.assign(desk, args),
    'window.set_min_size': () => null,
  });
  return shell;
}

const dockedAt = (width: number): Partial<Desk> => ({ x: work.width - width, width });

function modeOf(settings: AppSettings): DockMode {
  if (!settings.isSideDocked) return 'free';
  return settings.isCollapsed ? 'docked-collapsed' : 'docked-expanded';
}

const stored = {
  free: { isSideDocked: false, isSideDockExpanded: false, isCollapsed: false },
  expanded: { isSideDocked: true, isSideDockExpanded: true, isCollapsed: false },
  collapsed: { isSideDocked: true, isSideDockExpanded: false, isCollapsed: true },
};

let shell: FakeShell;
let desk: Desk;
let settings: AppSettings;
let saves: number;
let uiBusy: boolean;
let controller: DockController;

async function start(keys: Partial<AppSettings>, place: Partial<Desk>): Promise<void> {
  desk = { x: 100, y: 40, width: 480, height: 680, cursorInside: true, visible: true, nativeCollapse: false,
    failDock: false, ...place };
  shell = installDesk(desk);
  settings = { ...keys } as AppSettings;
  saves = 0;
  uiBusy = false;
  const created = await createDockController(() => settings, () => saves++, () => uiBusy);
  if (!created) throw new Error('no controller');
  controller = created;
}

const placements = () => shell.calls.filter((call) => call.command === 'dock_window').map((call) => call.args);
const policies = () => shell.calls.filter((call) => call.command === 'configure_window_policy').map((call) => call.args);
const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  controller?.dispose();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('overlay registry', () => {
  it('blocks for the eight modal views only', () => {
    expect(blockingOverlaySelector.split(',')).toHaveLength(8);
    document.body.innerHTML = '<div class="search-drawer"></div><div class="popup"></div>';
    expect(hasBlockingOverlay()).toBe(false);
    document.body.innerHTML = '<section><div class="notes-editor-backdrop"></div></section>';
    expect(hasBlockingOverlay()).toBe(true);
    document.body.innerHTML = '';
  });
});

describe('creation', () => {
  it('is not made outside the desktop host', async () => {
    expect(await createDockController(() => ({}) as AppSettings, () => {}, () => false)).toBeNull();
  });

  it('restores the stored size and physical position, then tells the watcher', async () => {
    await start({ ...stored.free, width: 420, height: 600, physicalLeft: 300, physicalTop: 90, left: 1, top: 2 }, {});
    expect(desk).toMatchObject({ x: 300, y: 90, width: 420, height: 600 });
    expect(modeOf(settings)).toBe('free');
  });

  it('fails only when the first policy cannot be told', async () => {
    installFakeShell({ configure_window_policy: () => { throw 'no watcher'; } });
    await expect(createDockController(() => ({}) as AppSettings, () => {}, () => false)).rejects.toThrow('no watcher');
  });
});

// mode before, what happens, the placement asked for, mode after.
const transitions: Array<{
  name: string;
  keys?: Partial<AppSettings>;
  place: Partial<Desk>;
  /** Absent for what the start itself does. */
  act?: () => Promise<unknown>;
  docks: Array<{ expanded: boolean; width: number }>;
  mode: DockMode;
}> = [
  {
    name: 'free near the edge at start -> docked expanded',
    keys: stored.free, place: { x: 1920 - 480 - 40 },
    docks: [{ expanded: true, width: 480 }], mode: 'docked-expanded',
  },
  {
    name: 'docked expanded, pointer leaves -> strip after the collapse delay',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      desk.cursorInside = false;
      controller.pointerLeft();
      await pass(419);
      expect(placements()).toEqual([]);
      await pass(1);
    },
    docks: [{ expanded: false, width: 56 }], mode: 'docked-collapsed',
  },
  {
    name: 'pointer leaves and comes back in time -> stays',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      controller.pointerLeft();
      await pass(200);
      controller.pointerEntered();
      await pass(300);
    },
    docks: [], mode: 'docked-expanded',
  },
  {
    name: 'pointer leaves with a blocking overlay shown -> stays',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      desk.cursorInside = false;
      uiBusy = true;
      controller.setUiBlocked(true);
      controller.pointerLeft();
      await pass(2000);
    },
    docks: [], mode: 'docked-expanded',
  },
  {
    name: 'a blocking overlay opening cancels a pending collapse',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      desk.cursorInside = false;
      controller.pointerLeft();
      await pass(100);
      uiBusy = true;
      controller.setUiBlocked(true);
      await pass(500);
    },
    docks: [], mode: 'docked-expanded',
  },
  {
    name: 'two polls with the pointer outside -> strip',
    keys: stored.expanded, place: { ...dockedAt(480), cursorInside: false },
    act: () => pass(520), docks: [{ expanded: false, width: 56 }], mode: 'docked-collapsed',
  },
  {
    name: 'the watcher collapses during a poll -> collapsed without a placement',
    keys: stored.expanded, place: { ...dockedAt(480), nativeCollapse: true },
    act: () => pass(260), docks: [], mode: 'docked-collapsed',
  },
  {
    name: 'pinned expanded: neither pointer leave nor polls collapse',
    keys: { ...stored.expanded, isPinnedExpanded: true }, place: { ...dockedAt(480), cursorInside: false, nativeCollapse: true },
    act: async () => {
      controller.pointerLeft();
      await pass(2000);
    },
    docks: [], mode: 'docked-expanded',
  },
  {
    name: 'auto-collapse off: neither pointer leave nor polls collapse',
    keys: { ...stored.expanded, isAutoSideCollapseEnabled: false }, place: { ...dockedAt(480), cursorInside: false },
    act: async () => {
      controller.pointerLeft();
      await pass(2000);
    },
    docks: [], mode: 'docked-expanded',
  },
  {
    name: 'hidden to the tray: polls do nothing',
    keys: stored.expanded, place: { ...dockedAt(480), cursorInside: false, visible: false },
    act: () => pass(2000), docks: [], mode: 'docked-expanded',
  },
  {
    name: 'the watcher reports a collapse at strip width -> collapsed',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      Object.assign(desk, dockedAt(56));
      shell.deliver('native-window-collapsed', null);
      await pass(0);
    },
    docks: [], mode: 'docked-collapsed',
  },
  {
    name: 'a collapse report while still wide is not believed',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      shell.deliver('native-window-collapsed', null);
      await pass(0);
    },
    docks: [], mode: 'docked-expanded',
  },
  {
    name: 'collapsed, expand -> docked expanded at the stored size',
    keys: { ...stored.collapsed, expandedWidth: 420, expandedHeight: 700 }, place: dockedAt(56),
    act: async () => expect(await controller.expand()).toBe(true),
    docks: [{ expanded: true, width: 420 }], mode: 'docked-expanded',
  },
  {
    name: 'expanded, expand -> nothing',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => expect(await controller.expand()).toBe(false), docks: [], mode: 'docked-expanded',
  },
  {
    name: 'collapsed, auto-collapse turned off -> expanded',
    keys: stored.collapsed, place: dockedAt(56),
    act: () => controller.setAutoCollapse(false), docks: [{ expanded: true, width: 480 }], mode: 'docked-expanded',
  },
  {
    name: 'docked, the user moves it away -> free after the settle delay',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      await pass(500);
      desk.x = 600;
      shell.deliver('shell:window-moved', { x: 600, y: 40 });
      await pass(259);
      expect(modeOf(settings)).toBe('docked-expanded');
      await pass(1);
    },
    docks: [], mode: 'free',
  },
  {
    name: 'free, the user moves it near the edge -> snaps docked',
    keys: stored.free, place: { x: 200 },
    act: async () => {
      desk.x = 1920 - 480 - 60;
      shell.deliver('shell:window-moved', { x: desk.x, y: 40 });
      await pass(260);
    },
    docks: [{ expanded: true, width: 480 }], mode: 'docked-expanded',
  },
  {
    name: 'free, the user drops it beyond the edge -> snaps docked',
    keys: stored.free, place: { x: 200 },
    act: async () => {
      desk.x = 1920 - 480 + 400;
      shell.deliver('shell:window-moved', { x: desk.x, y: 40 });
      await pass(260);
    },
    docks: [{ expanded: true, width: 480 }], mode: 'docked-expanded',
  },
  {
    name: 'docked, the user drags it beyond the edge or above the work area -> back in place',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      await pass(500);
      for (const [x, y] of [[1920 - 480 + 40, 40], [1920 - 480, -30]]) {
        Object.assign(desk, { x, y });
        shell.deliver('shell:window-moved', { x, y });
        await pass(260 + 400);  // the settle, then the guard after the placement
      }
    },
    docks: [{ expanded: true, width: 480 }, { expanded: true, width: 480 }], mode: 'docked-expanded',
  },
  {
    name: 'a move during a resize drag is not handled',
    keys: stored.expanded, place: dockedAt(480),
    act: async () => {
      await pass(500);
      controller.setInteractionBlocked(true);
      desk.x = 600;
      shell.deliver('shell:window-moved', { x: 600, y: 40 });
      await pass(300);
    },
    docks: [], mode: 'docked-expanded',
  },
  {
    name: 'reset on the strip -> docked expanded at the default size',
    keys: { ...stored.collapsed, expandedWidth: 600 }, place: dockedAt(56),
    act: () => controller.resetLayout(), docks: [{ expanded: true, width: 480 }], mode: 'docked-expanded',
  },
];

describe('transitions', () => {
  it.each(transitions)('$name', async ({ keys, place, act, docks, mode }) => {
    await start(keys ?? {}, place);
    if (act) {
      shell.calls.length = 0;
      await act();
    }
    const asked = placements().map((args) => {
      const { expanded, width } = args as { expanded: boolean; width: number };
      return { expanded, width };
    });
    expect(asked).toEqual(docks);
    expect(modeOf(settings)).toBe(mode);
  });
});

describe('geometry', () => {
  it('clamps the stored expanded size to the minimum width and the work area', async () => {
    await start({ ...stored.collapsed, expandedWidth: 300, expandedHeight: 2000 }, dockedAt(56));
    await controller.expand();
    expect(desk).toMatchObject({ width: 360, height: 1040 });
  });

  it('leaves a panel already in place alone but stores its position', async () => {
    await start({ ...stored.collapsed }, dockedAt(56));
    await pass(300);
    await controller.expand();
    shell.calls.length = 0;
    settings.left = undefined;
    desk.y = 77;
    expect(await controller.expand()).toBe(false);
    await controller.resetLayout();
    expect(placements()).toEqual([]);
    expect(settings.top).toBe(77);
  });

  it('a collapse keeps the stored width, not one the window system gave the window', async () => {
    await start({ ...stored.expanded, expandedWidth: 480, expandedHeight: 680 }, dockedAt(480));
    Object.assign(desk, { ...dockedAt(360), cursorInside: false });  // a minimum size enforced
    controller.pointerLeft();
    await pass(420);
    expect(modeOf(settings)).toBe('docked-collapsed');
    expect(settings).toMatchObject({ expandedWidth: 480, expandedHeight: 680 });
  });

  it('gives a window the watcher made the strip during the start no expanded minimum', async () => {
    await start({ ...stored.expanded, expandedWidth: 480 }, { ...dockedAt(56), failDock: true });
    expect(shell.calls.filter((call) => call.command === 'window.set_min_size')).toEqual([]);
  });

  it('reset does not remember the current size', async () => {
    await start({ ...stored.expanded, width: 600, height: 680, expandedWidth: 600 }, dockedAt(600));
    await controller.resetLayout();
    expect(desk).toMatchObject({ width: 480, height: 680, x: 1440 });
    expect(settings).toMatchObject({ expandedWidth: 480, expandedHeight: 680, width: 480 });
  });

  it('stores the size a user resize leaves and tells the watcher the new width', async () => {
    await start({ ...stored.expanded }, dockedAt(480));
    await pass(500);
    shell.calls.length = 0;
    Object.assign(desk, { width: 330, height: 720 });
    shell.deliver('shell:window-resized', { width: 330, height: 720 });
    await pass(260);
    expect(settings).toMatchObject({ width: 330, height: 720, expandedWidth: 330, expandedHeight: 720 });
    expect(policies().at(-1)).toMatchObject({ expandedWidth: 330 });
    expect(saves).toBeGreaterThan(0);
  });

  it('gives the strip the watcher placed its own minimum size', async () => {
    await start({ ...stored.expanded }, dockedAt(480));
    shell.calls.length = 0;
    Object.assign(desk, dockedAt(56));
    shell.deliver('native-window-collapsed', null);
    await pass(0);
    expect(shell.calls.filter((call) => call.command === 'window.set_min_size').map((call) => call.args))
      .toEqual([{ width: 56, height: 200 }]);
  });

  it('ignores its own placement events', async () => {
    await start({ ...stored.expanded, expandedWidth: 480 }, dockedAt(480));
    desk.cursorInside = false;
    controller.pointerLeft();
    await pass(420);
    // The strip's own move and resize came with the placement: no free mode, no size stored.
    await pass(600);
    expect(modeOf(settings)).toBe('docked-collapsed');
    expect(settings.expandedWidth).toBe(480);
  });
});

describe('moves', () => {
  const move = async (x: number, y: number) => {
    Object.assign(desk, { x, y });
    shell.deliver('shell:window-moved', { x, y });
    await pass(260);
  };

  it('remembers where something else moved the docked strip along the edge', async () => {
    await start({ ...stored.collapsed }, dockedAt(56));
    await pass(500);
    saves = 0;
    await move(1920 - 56, 300);
    expect(settings).toMatchObject({ physicalLeft: 1920 - 56, physicalTop: 300, top: 300 });
    expect(saves).toBe(1);
    expect(placements()).toEqual([]);
  });

  it('brings a free panel dropped past the left, top or bottom edge back to show its title bar', async () => {
    const drops: Array<[[number, number], { x: number; y: number }]> = [
      [[-200, 100], { x: 0, y: 100 }],
      [[300, -30], { x: 300, y: 0 }],
      [[300, 1030], { x: 300, y: 1040 - 52 }],
    ];
    for (const [[x, y], back] of drops) {
      await start({ ...stored.free }, { x: 300, y: 100 });
      await pass(500);
      await move(x, y);
      const asked = shell.calls.filter((call) => call.command === 'window.set_position').at(-1)?.args;
      expect(asked, `${x}, ${y}`).toEqual({ ...back, physical: false });
      expect(modeOf(settings)).toBe('free');
      controller.dispose();
    }
  });

  it('leaves a free panel inside the work area where it was dropped', async () => {
    await start({ ...stored.free }, { x: 300, y: 100 });
    await pass(500);
    shell.calls.length = 0;
    await move(0, 0);
    expect(shell.calls.filter((call) => call.command === 'window.set_position')).toEqual([]);
    expect(settings).toMatchObject({ left: 0, top: 0 });
  });
});

describe('the settings it keeps', () => {
  // A restore or an import replaces the store's settings object while the panel runs.
  it('writes into the settings object in place now', async () => {
    await start({ ...stored.expanded, expandedWidth: 480 }, dockedAt(480));
    settings = { ...stored.expanded } as AppSettings;
    desk.cursorInside = false;
    controller.pointerLeft();
    await pass(420);
    expect(settings).toMatchObject({ ...stored.collapsed, expandedWidth: 480, left: 1920 - 56 });
  });

  it('reads the settings object in place now', async () => {
    await start({ ...stored.expanded }, dockedAt(480));
    settings = { ...stored.expanded, isAutoSideCollapseEnabled: false } as AppSettings;
    desk.cursorInside = false;
    controller.pointerLeft();
    await pass(2000);
    expect(placements()).toEqual([]);
  });
});

describe('failures and blocks', () => {
  it('a failed placement keeps the mode and sizes and shows a notice', async () => {
    await start({ ...stored.expanded, expandedWidth: 480 }, { ...dockedAt(480), cursorInside: false });
    desk.failDock = true;
    const notices: string[] = [];
    const onNotice = (event: Event) => notices.push((event as CustomEvent<{ title: string }>).detail.title);
    window.addEventListener(noticeEvent, onNotice);
    saves = 0;
    controller.pointerLeft();
    await pass(420);
    window.removeEventListener(noticeEvent, onNotice);
    expect(notices).toEqual(['停靠失败']);
    expect(modeOf(settings)).toBe('docked-expanded');
    expect(settings.expandedWidth).toBe(480);
    expect(saves).toBe(0);
  });

  it('suspends the watcher for each block and for an open question', async () => {
    await start({ ...stored.expanded }, dockedAt(480));
    const asked = answerQuestions([true], () => expect(policies().at(-1)).toMatchObject({ suspended: true }));
    expect(await confirmAction('删除？')).toBe(true);
    expect(asked).toHaveLength(1);
    expect(policies().at(-1)).toMatchObject({ suspended: false });

    controller.setEditingBlocked(true);
    controller.setInteractionBlocked(true);
    controller.setEditingBlocked(false);
    await pass(0);
    expect(policies().map((policy) => (policy as { suspended: boolean }).suspended).slice(-3))
      .toEqual([true, true, true]);
    // A resize drag's block ends 600 ms after its last resize.
    shell.deliver('shell:window-resized', { width: 480, height: 680 });
    await pass(600);
    expect(policies().at(-1)).toMatchObject({ suspended: false });
  });

  it('polls no round trip while nothing can change, and wakes on the news that matter', async () => {
    const roundTrips = () => shell.calls.filter((call) => call.command !== 'configure_window_policy').length;
    const atRest: Array<[string, Partial<AppSettings>, Partial<Desk>, () => void]> = [
      ['expanded, pointer on it', stored.expanded, dockedAt(480), () => controller.pointerEntered()],
      ['collapsed, pointer away', stored.collapsed, { ...dockedAt(56), cursorInside: false }, () => {}],
      ['a dialog open', stored.expanded, { ...dockedAt(480), cursorInside: false }, () => controller.setUiBlocked(true)],
      ['hidden to the tray', stored.expanded, { ...dockedAt(480), visible: false }, () => {}],
      ['free', stored.free, { cursorInside: false }, () => {}],
    ];
    for (const [name, keys, place, settle] of atRest) {
      await start(keys, place);
      settle();
      await pass(1000);
      shell.calls.length = 0;
      await pass(5000);
      expect(roundTrips(), name).toBe(0);
      controller.dispose();
    }

    await start(stored.expanded, dockedAt(480));
    controller.pointerEntered();
    await pass(1000);
    desk.cursorInside = false;
    controller.pointerLeft();
    await pass(520);
    expect(placements()).toEqual([{ label: 'main', expanded: false, width: 56, height: 680 }]);
    shell.calls.length = 0;
    await pass(5000);
    expect(roundTrips()).toBe(0);
  });

  it('the poll picks up a blocking overlay the page did not report', async () => {
    await start({ ...stored.expanded }, dockedAt(480));
    uiBusy = true;
    await pass(260);
    expect(policies().at(-1)).toMatchObject({ suspended: true });
  });

  it('stops everything on dispose', async () => {
    await start({ ...stored.expanded }, { ...dockedAt(480), cursorInside: false });
    controller.dispose();
    shell.calls.length = 0;
    await pass(2000);
    answerQuestions([false]);
    await confirmAction('删除？');
    expect(shell.calls).toEqual([]);
  });
});
