#!/usr/bin/env python3
"""Search while typing, on the real program: with 1,000, 10,000 and 50,000 stored to-dos (titled
"待办 1" ... "待办 N"), the search drawer opened with Ctrl+K, then "12" typed and taken back with
Backspace, one key at a time, ROUNDS times. Each key is timed from its press to the first change
of the result list on the screen: at every size each query fills the list, with other rows. Keys are pressed and
the screen read from this process's own X connection (XTest and Xlib), so the figures hold the
program's time and not that of starting a tool. Prints the median and the worst key per size;
the aim is a median within 50 ms at 50,000. Usage: bench_search.py [BUILD_DIR] (a release
build); runs itself under the test desktop."""

import shutil
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(Path(__file__).resolve().parent))

SIZES = (1_000, 10_000, 50_000)
ROUNDS = 8
AIM_MS = 50
TYPED = "12"
# The result list, as a share of the panel's height: below the drawer's heading, field and
# filters, where the typed key's own echo in the field is not seen.
RESULTS_FROM, RESULTS_TO = 0.45, 0.9


def results_box(panel):
    from tests.desktop.harness import window_geometry
    x, y, width, height = window_geometry(panel)
    top = y + int(height * RESULTS_FROM)
    return x + 80, top, width - 100, int(height * (RESULTS_TO - RESULTS_FROM))


def timed_key(keyboard, box, key):
    """Presses `key`; the ms until the result list is drawn otherwise than before it."""
    from tests.desktop.harness import screen, wait_until
    before = screen.rgb(*box)
    started = time.monotonic()
    keyboard.press(key)
    wait_until(lambda: screen.rgb(*box) != before, timeout=10, interval=0.001, what=f"the results after {key}")
    return (time.monotonic() - started) * 1000


def measure(build, data_dir):
    """Every key's time, in ms, over ROUNDS rounds on one start of `build`."""
    from bench_quick_add import Keyboard
    from tests.desktop.harness import Account, Program, press
    account = Account()
    shutil.copytree(data_dir, account.data_dir)
    program = Program(account, program=build / "src" / "pinlet")
    keyboard = Keyboard()
    times = []
    try:
        panel = program.wait_for_panel(timeout=120)
        program.focus()
        box = results_box(panel)
        press("ctrl+k")
        time.sleep(2)  # the drawer open, its entries made, the first list drawn
        for _ in range(ROUNDS):
            times += [timed_key(keyboard, box, key) for key in TYPED]
            times += [timed_key(keyboard, box, "BackSpace") for _ in TYPED]
    finally:
        program.kill()
        account.remove()
    return times


def main():
    from bench_program import release_build, seeded_data_dir, under_test_desktop
    build = release_build()
    under_test_desktop(__file__, build)
    for size in SIZES:
        data_dir = seeded_data_dir(build / "src" / "pinlet", size)
        try:
            times = measure(build, data_dir)
        finally:
            shutil.rmtree(data_dir.parent, ignore_errors=True)
        median = statistics.median(times)
        aim = f" (aim: a median within {AIM_MS} ms: {'met' if median <= AIM_MS else 'missed'})" if size == SIZES[-1] else ""
        print(f"search with {size:,} to-dos, key to results drawn: median {median:.0f} ms, "
              f"worst {max(times):.0f} ms over {len(times)} keys{aim}", flush=True)


if __name__ == "__main__":
    main()
