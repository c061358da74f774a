#!/usr/bin/env python3
"""From the quick-add shortcut to an input that takes typing, on the real program: 20 presses of
Ctrl+Shift+Enter, each timed to the window holding the keyboard focus and to its input drawn
focused; a line typed then and Enter add a to-do, which hides the window again, so each round
also shows that the keys reached the input. Measured on an empty account and with 10,000 stored
to-dos, whose size the window's showing should not feel.
Usage: bench_quick_add.py BUILD_DIR (a release build); runs itself under the test desktop."""

import os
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


def measure(build, todos):
    from tests.desktop.harness import (QUICK_ADD_TITLE, Account, Program, press, show_quick_add, type_text,
                                       visible_windows, wait_for_quick_add_input, wait_until)
    from bench_program import seeded_data_dir
    account = Account()
    if todos:
        data_dir = seeded_data_dir(build / "src" / "pinlet", todos)
        shutil.copytree(data_dir, account.data_dir)
        shutil.rmtree(data_dir.parent, ignore_errors=True)
    program = Program(account)
    focused_ms, input_ms = [], []
    try:
        program.wait_for_panel(timeout=60)
        for n in range(PRESSES):
            started = time.monotonic()
            window = show_quick_add(interval=0.001)
            focused_ms.append((time.monotonic() - started) * 1000)
            wait_for_quick_add_input(window, interval=0.001)
            input_ms.append((time.monotonic() - started) * 1000)
            type_text(f"bench {n}")
            press("Return")
            wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the added line to hide the window")
            time.sleep(0.3)
    finally:
        program.kill()
        account.remove()
    print(f"== the quick-add shortcut with {todos:,} stored to-dos, {PRESSES} presses, medians "
          "(each from before xdotool presses the keys)")
    print(f"to the window holding the keyboard focus: {statistics.median(focused_ms):.0f} ms "
          f"(max {max(focused_ms):.0f})")
    print(f"to its input drawn focused: {statistics.median(input_ms):.0f} ms (max {max(input_ms):.0f}) "
          f"(aim < {AIM_MS} ms)")


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "release").resolve()
    if not os.environ.get("DISPLAY"):
        os.execv(str(ROOT / "scripts" / "test-desktop"), [str(ROOT / "scripts" / "test-desktop"), sys.executable,
                                                           __file__, str(build)])
    os.environ["PINLET_BUILD_DIR"] = str(build)
    for todos in STORED_TODOS:
        measure(build, todos)


if __name__ == "__main__":
    main()
