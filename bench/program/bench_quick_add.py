#!/usr/bin/env python3
"""From the quick-add shortcut to a window that takes typing, on the real program: 20 presses
of Ctrl+Shift+Enter, each timed to the window mapped and to the window holding the keyboard
focus; a line typed then and Enter add a to-do, which hides the window again, so each round
also shows that the keys reached the focused input. The page focuses the input as it handles
the reset that the native side sends with the showing; that step inside the web process is not
timed on its own.
Usage: bench_quick_add.py BUILD_DIR (a release build); runs itself under the test desktop."""

import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))

PRESSES = 20
AIM_MS = 150


def measure(build):
    os.environ["PINLET_BUILD_DIR"] = str(build)
    from tests.desktop.harness import (QUICK_ADD_TITLE, Account, Program, press, type_text, visible_windows,
                                       wait_until, xdotool)
    account = Account()
    program = Program(account)
    mapped_ms, focused_ms = [], []
    try:
        program.wait_for_panel(timeout=60)
        for n in range(PRESSES):
            started = time.monotonic()
            press("ctrl+shift+Return")
            window = wait_until(lambda: next(iter(visible_windows(QUICK_ADD_TITLE)), None), interval=0.001,
                                what="the quick-add window")
            mapped_ms.append((time.monotonic() - started) * 1000)
            wait_until(lambda: xdotool("getwindowfocus", check=False).strip() == window, interval=0.001,
                       what="the quick-add window to hold the keyboard")
            focused_ms.append((time.monotonic() - started) * 1000)
            type_text(f"bench {n}")
            press("Return")
            wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the added line to hide the window")
            time.sleep(0.3)
    finally:
        program.kill()
        account.remove()
    print(f"== the quick-add shortcut, {PRESSES} presses, medians (each from before xdotool presses the keys)")
    print(f"to the window mapped: {statistics.median(mapped_ms):.0f} ms (max {max(mapped_ms):.0f})")
    print(f"to the window holding the keyboard focus: {statistics.median(focused_ms):.0f} ms "
          f"(max {max(focused_ms):.0f}) (aim < {AIM_MS} ms)")


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "release").resolve()
    if not os.environ.get("DISPLAY"):
        os.execv(str(ROOT / "scripts" / "test-desktop"), [str(ROOT / "scripts" / "test-desktop"), sys.executable,
                                                           __file__, str(build)])
    measure(build)


if __name__ == "__main__":
    main()
