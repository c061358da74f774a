#!/usr/bin/env python3
"""How the program's costs grow with the number of stored to-dos: for an empty account and for
1,000, 10,000 and 50,000 to-dos, side by side in one run (the sizes alternate, so machine load
falls on all of them alike):
- start-up, exec to the panel's first rows drawn on the screen (a large load sends the first
  to-dos ahead of the rest), how long its window stood there empty, and exec to all the data
  loaded (the page's start-up save, which follows the rest, stored);
- memory, PSS of the whole process tree with both windows loaded (the quick-add page loads on
  its own once the panel is shown) and the page's data loaded (its start-up save is logged),
  once it has settled;
- an edit: Enter in the composer to the new row in pinlet.db, and how long each save blocks the
  page's main thread (the call written and posted, as the bridge's timing marks see it).
Medians of STARTS starts, ADDS adds each. Prints the table, how each cost grows per 1,000
to-dos, and each aim met or missed. Usage: bench_scale.py [--sizes=N,N,...] [--starts=N] BUILD_DIR
[OTHER_BUILD_DIR] (release builds; a second one is measured alternately with the first, for a
side-by-side comparison; a shorter run measures only some sizes, the empty account and the
largest among them); runs itself under the test desktop."""

import shutil
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(Path(__file__).resolve().parent))

SIZES = (0, 1_000, 10_000, 50_000)
STARTS = 3
ADDS = 3
SETTLE_S = 1.0  # memory has settled when a second changes it by less than half a megabyte
SAVE_DELAY_MS = 420


class Figures:
    def __init__(self):
        self.start_ms, self.pss_mb, self.commit_ms, self.blocked_ms, self.empty_ms, self.loaded_ms = \
            [], [], [], [], [], []

    def medians(self):
        return tuple(statistics.median(values) if values else float("nan") for values in
                     (self.start_ms, self.pss_mb, self.commit_ms, self.blocked_ms, self.empty_ms, self.loaded_ms))


def settled_pss_kb(root_pid):
    """The tree's PSS once it changes by less than half a megabyte a second (a large start-up
    save done), or after half a minute."""
    from bench_program import tree_pss_kb
    now = tree_pss_kb(root_pid)
    for _ in range(30):
        time.sleep(SETTLE_S)
        before, now = now, tree_pss_kb(root_pid)
        if abs(now - before) < 512:
            break
    return now


def one_start(program_path, data_dir, figures):
    from tests.desktop.harness import Account, Program, wait_until
    from bench_program import QUICK_ADD_LOAD_S, PanelStart
    account = Account()
    account.env["PINLET_LOG_TIMING"] = "1"
    shutil.copytree(data_dir, account.data_dir)
    started = time.monotonic()
    program = Program(account, program=program_path)
    try:
        start = PanelStart(started)
        figures.start_ms.append(start.drawn_ms)
        figures.empty_ms.append(start.shown_empty_ms)
        wait_until(account.save_timings, timeout=60, what="the start-up save", interval=0.01)  # the page has its data
        figures.loaded_ms.append((time.monotonic() - started) * 1000)
        program.wait_for_panel(timeout=60)
        time.sleep(QUICK_ADD_LOAD_S)
        figures.pss_mb.append(settled_pss_kb(program.process.pid) / 1024)
        for n in range(ADDS):
            commit_ms, timing = program.time_edit(f"edit {n}")
            figures.commit_ms.append(commit_ms - SAVE_DELAY_MS)
            figures.blocked_ms.append(timing["pageCopyMs"])
    finally:
        program.kill()
        account.remove()


def growth(small, large, size_small, size_large):
    return (large - small) / ((size_large - size_small) / 1000)


def aim(text, figure, limit, unit):
    verdict = "met" if figure <= limit else f"MISSED by {figure - limit:.1f} {unit}"
    print(f"  {text}: {figure:.1f} {unit} (aim <= {limit:g} {unit}): {verdict}")


def report(name, table):
    print(f"== the costs by stored to-dos, {name}, medians of {STARTS} starts x {ADDS} adds")
    print("| to-dos | exec to first rows drawn | window shown empty | exec to all data loaded | PSS, both windows | "
          "Enter to row in pinlet.db, beyond the save delay | page main thread blocked per save |")
    print("|---|---|---|---|---|---|---|")
    for size, (start, pss, commit, blocked, empty, loaded) in table.items():
        print(f"| {size:,} | {start:,.0f} ms | {empty:,.0f} ms | {loaded:,.0f} ms | {pss:.0f} MB | {commit:,.0f} ms | "
              f"{blocked:.1f} ms |")
    if len(SIZES) > 2:
        low, high = SIZES[1], SIZES[-1]
        per = [growth(table[low][i], table[high][i], low, high) for i in range(4)]
        print(f"| growth per 1,000 to-dos ({low:,} to {high:,}) | {per[0]:+.1f} ms | | | {per[1]:+.2f} MB | "
              f"{per[2]:+.1f} ms | {per[3]:+.2f} ms |")
    empty, large, middle = (table.get(size) for size in (0, 50_000, 10_000))
    print(f"== the aims, {name}")
    if large:
        aim("an edit with 50,000 stored, to pinlet.db beyond the save delay", large[2], 150, "ms")
        aim("an edit with 50,000 stored, page main thread blocked per save", large[3], 16, "ms")
    if middle:
        aim("an edit with 10,000 stored, to pinlet.db beyond the save delay", middle[2], 50, "ms")
        aim("an edit with 10,000 stored, page main thread blocked per save", middle[3], 8, "ms")
    if large and empty:
        aim("start-up with 50,000 stored, exec to the first rows drawn, against the empty start", large[0] / empty[0], 1.5,
            "x")
        aim("memory with 50,000 stored, above the empty panel", large[1] - empty[1], 150, "MB")
    if large:
        aim("the panel's window on the screen before its first frame, 50,000 stored", large[4], 50, "ms")


def options(args):
    """The --NAME=VALUE options and the build folders."""
    named = dict(arg[2:].split("=", 1) for arg in args if arg.startswith("--"))
    builds = [Path(arg).resolve() for arg in args if not arg.startswith("--")] or [ROOT / "build" / "release"]
    return named, builds


def main():
    global SIZES, STARTS
    named, builds = options(sys.argv[1:])
    SIZES = tuple(int(size) for size in named.get("sizes", ",".join(map(str, SIZES))).split(","))
    STARTS = int(named.get("starts", STARTS))
    from bench_program import seeded_data_dir, under_test_desktop
    under_test_desktop(__file__, builds[0])
    programs = [build / "src" / "pinlet" for build in builds]
    data_dirs = {size: seeded_data_dir(programs[0], size) for size in SIZES}
    figures = {(program, size): Figures() for program in programs for size in SIZES}
    failures = []
    try:
        for _ in range(STARTS):
            for size in SIZES:
                for program in programs:
                    print(f"-- {size:,} to-dos, {program}", file=sys.stderr, flush=True)
                    taken = figures[program, size]
                    try:
                        one_start(program, data_dirs[size], taken)
                    except AssertionError as failure:  # reported, and the run fails at its end
                        failures.append(f"{program}, {size:,} to-dos: {failure}")
                        print(f"   failed: {failure}", file=sys.stderr, flush=True)
                        continue
                    print(f"   start {taken.start_ms[-1]:.0f} ms, PSS {taken.pss_mb[-1]:.0f} MB, commits "
                          f"{[round(ms) for ms in taken.commit_ms[-ADDS:]]} ms, blocked "
                          f"{taken.blocked_ms[-ADDS:]} ms", file=sys.stderr, flush=True)
    finally:
        for data_dir in data_dirs.values():
            shutil.rmtree(data_dir.parent, ignore_errors=True)
    for program in programs:
        name = str(program.parents[1]) if len(programs) > 1 else "this build"
        report(name, {size: figures[program, size].medians() for size in SIZES})
    if failures:
        print("== starts that failed", *failures, sep="\n  ")
        sys.exit(1)


if __name__ == "__main__":
    main()
