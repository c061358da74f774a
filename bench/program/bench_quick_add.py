#!/usr/bin/env python3
"""From the quick-add shortcut to an input that takes typing, on the real program: 20 presses of
Ctrl+Shift+Enter, each timed to the window holding the keyboard focus and to its input drawn
focused; a line typed then and Enter add a to-do, which hides the window again, so each round
also shows that the keys reached the input. Measured on an empty account and with 10,000 stored
to-dos, whose size the window's showing should not feel.

The shortcut is pressed and the window watched from this process's own X connection (XTest and
Xlib), so that the figures hold the program's time and not that of starting an xdotool for the
press and for every look; the old way's figures, xdotool throughout, follow for comparison.
Usage: bench_quick_add.py BUILD_DIR [OTHER_BUILD_DIR] (release builds; with two, their runs
alternate and each is reported); runs itself under the test desktop."""

import ctypes
import shutil
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))

PRESSES = 20
AIM_MS = 150
STORED_TODOS = (0, 10_000)


class Keyboard:
    """Key presses through XTest on one X connection of this process."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype, self.x11.XOpenDisplay.argtypes = ctypes.c_void_p, [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype, self.x11.XStringToKeysym.argtypes = ctypes.c_ulong, [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise AssertionError("cannot open the display")

    def press(self, *names):
        """Presses the keys in turn and lets them go in reverse, as one combination."""
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode())) for name in names]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, True, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, False, 0)
        self.x11.XFlush(self.display)


def ring_shown(window):
    from tests.desktop.harness import QUICK_ADD_INPUT_LEFT, QUICK_ADD_INPUT_Y, screen
    from tests.desktop.window_state import window_shown
    shown = window_shown(window)
    if not shown:
        return False
    x0, y0 = shown[:2]
    left = screen.rgb(x0 + QUICK_ADD_INPUT_LEFT - 8, y0 + QUICK_ADD_INPUT_Y, 1, 1)
    return left != screen.rgb(x0 + QUICK_ADD_INPUT_LEFT - 2, y0 + QUICK_ADD_INPUT_Y, 1, 1)


def show_in_process(keyboard, window):
    """The shortcut pressed through XTest; the times to the window focused and to its ring."""
    from tests.desktop.harness import wait_until
    from tests.desktop.window_state import holds_focus, window_shown
    started = time.monotonic()
    keyboard.press("Control_L", "Shift_L", "Return")
    wait_until(lambda: window_shown(window) and holds_focus(window), interval=0.001,
               what="the quick-add window to hold the keyboard focus")
    focused = time.monotonic()
    wait_until(lambda: ring_shown(window), interval=0.001, what="the quick-add input to take the focus")
    return (focused - started) * 1000, (time.monotonic() - started) * 1000


def show_with_xdotool(keyboard, window):
    from tests.desktop.harness import show_quick_add, wait_for_quick_add_input
    started = time.monotonic()
    shown = show_quick_add(interval=0.001)
    focused = time.monotonic()
    wait_for_quick_add_input(shown, interval=0.001)
    return (focused - started) * 1000, (time.monotonic() - started) * 1000


def quick_add_window():
    from tests.desktop.harness import QUICK_ADD_TITLE, visible_windows, wait_until
    return int(wait_until(lambda: next(iter(visible_windows(QUICK_ADD_TITLE, only_visible=False)), None),
                          what="the quick-add window"))


def measure(build, data_dir, show):
    """Medians of the presses' times (to the focus, to the ring) on one start of `build`."""
    from tests.desktop.harness import QUICK_ADD_TITLE, Account, Program, press, type_text, visible_windows, wait_until
    account = Account()
    if data_dir:
        shutil.copytree(data_dir, account.data_dir)
    program = Program(account, program=build / "src" / "pinlet")
    keyboard = Keyboard()
    times = []
    try:
        program.wait_for_panel(timeout=60)
        window = quick_add_window()
        for n in range(PRESSES):
            times.append(show(keyboard, window))
            type_text(f"bench {n}")
            press("Return")
            wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the added line to hide the window")
            time.sleep(0.3)
    finally:
        program.kill()
        account.remove()
    return [statistics.median(t[i] for t in times) for i in (0, 1)], [max(t[i] for t in times) for i in (0, 1)]


def main():
    builds = [Path(arg).resolve() for arg in sys.argv[1:3]] or [ROOT / "build" / "release"]
    from bench_program import seeded_data_dir, under_test_desktop
    under_test_desktop(__file__, builds[0])
    for todos in STORED_TODOS:
        data_dir = seeded_data_dir(builds[0] / "src" / "pinlet", todos) if todos else None
        for way, show in (("in-process X", show_in_process), ("xdotool throughout", show_with_xdotool)):
            for build in builds:
                (focus, ring), (focus_max, ring_max) = measure(build, data_dir, show)
                which = f" [{build}]" if len(builds) > 1 else ""
                print(f"== the quick-add shortcut with {todos:,} stored to-dos, {PRESSES} presses, medians, "
                      f"{way}{which}")
                print(f"to the window holding the keyboard focus: {focus:.0f} ms (max {focus_max:.0f})")
                aim = f" (aim < {AIM_MS} ms: {'met' if ring < AIM_MS else 'missed'})" if show is show_in_process else ""
                print(f"to its input drawn focused: {ring:.0f} ms (max {ring_max:.0f}){aim}", flush=True)
        if data_dir:
            shutil.rmtree(data_dir.parent, ignore_errors=True)


if __name__ == "__main__":
    main()
