#!/usr/bin/env python3
"""The whole program's cost, each figure a ratio measured side by side in one run:
- the built page's size against the original page's asset table;
- start-up with 1,000 stored to-dos, exec to the panel drawn on the screen, against a bare WebKitGTK
  window painting a static page (bench_shell's floor), alternating runs, medians;
- memory (PSS of the whole process tree, both windows loaded) against that bare window;
- an edit with 10,000 stored to-dos, from the key press to the save committed in SQLite.
Usage: bench_program.py BUILD_DIR (a release build); runs itself under the test desktop."""

import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))

RUNS = 5
SETTLE_S = 1.0  # as the floor: processes settle for a second before memory is read
QUICK_ADD_LOAD_S = 4.0  # the quick-add page loads once the panel is shown
SAVE_DELAY_MS = 420

# The original page's embedded assets (served bytes, brotli-stored bytes).
ORIGINAL = {"script": (295_179, 86_177), "stylesheet": (120_599, 16_178)}
ORIGINAL_SERVED_TOTAL = 1_309_888


def under_test_desktop(script, build):
    """Runs `script` again, with the same arguments, under the test desktop when there is no
    display; there, the harness starts the program of `build`, not the debug build it defaults to."""
    if not os.environ.get("DISPLAY"):
        desktop = str(ROOT / "scripts" / "test-desktop")
        os.execv(desktop, [desktop, sys.executable, script, *sys.argv[1:]])
    os.environ["PINLET_BUILD_DIR"] = str(build)


def release_build():
    """The build the first argument names, the release build when none."""
    return Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "release").resolve()


def process_tree(root_pid):
    """The process and all its descendants, by pid."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, pending = [], [root_pid]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def tree_pss_kb(root_pid):
    total = 0
    for pid in process_tree(root_pid):
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def brotli_size(path):
    return len(subprocess.run(["brotli", "-c", "-q", "11", str(path)], capture_output=True, check=True).stdout)


def page_sizes(build):
    assets = build / "dist-ui"
    files = [p for p in assets.rglob("*") if p.is_file()]
    print("== the built page against the original asset table")
    for kind, suffix in (("script", ".js"), ("stylesheet", ".css")):
        served = sum(p.stat().st_size for p in files if p.suffix == suffix)
        stored = sum(brotli_size(p) for p in files if p.suffix == suffix)
        original_served, original_stored = ORIGINAL[kind]
        print(f"{kind}: {served:,} bytes ({served / original_served:.0%} of {original_served:,}), "
              f"compressed {stored:,} ({stored / original_stored:.0%} of {original_stored:,}) (target <= 80%)")
    total = sum(p.stat().st_size for p in files)
    print(f"whole embedded set: {total:,} bytes served ({total / ORIGINAL_SERVED_TOTAL:.0%} of "
          f"{ORIGINAL_SERVED_TOTAL:,}) (target <= 25%)")


def floor_sample(build):
    """exec to the bare window's first painted frame, and its PSS after the settle second."""
    started = time.monotonic()
    run = subprocess.run([str(build / "bench" / "shell" / "bench_shell"), "floor"], capture_output=True, text=True,
                         check=True, timeout=60)
    elapsed = (time.monotonic() - started - SETTLE_S) * 1000
    line = next(line for line in run.stdout.splitlines() if line.startswith("painted "))
    return elapsed, int(line.split()[1])


def title_bar_drawn(window):
    """Whether the screen shows the panel's title bar: a run of pixels of one light colour where the
    bare desktop shows its dark weave."""
    from tests.desktop.harness import screen, window_geometry
    x, y, width, _ = window_geometry(window)
    pixels = screen.rgb(x + width // 2, y + 26, 8, 1)
    return len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3))) == 1 and sum(pixels[:3]) > 3 * 160


class PanelStart:
    """A start's times in ms from `started`: to the panel's window mapped, to the window no longer
    held transparent (seen), and to its first frame on the screen (drawn)."""

    def __init__(self, started, timeout=60):
        from tests.desktop.harness import PANEL_TITLE, visible_windows, wait_until, window_property
        window = wait_until(lambda: next(iter(visible_windows(PANEL_TITLE)), None), timeout=timeout,
                            what="the panel", interval=0.005)
        self.mapped_ms = (time.monotonic() - started) * 1000
        self.seen_ms = None
        def drawn():
            if self.seen_ms is None and not window_property(window, "_NET_WM_WINDOW_OPACITY"):
                self.seen_ms = (time.monotonic() - started) * 1000
            return self.seen_ms is not None and title_bar_drawn(window)
        wait_until(drawn, timeout=timeout, what="the panel drawn", interval=0.002)
        self.drawn_ms = (time.monotonic() - started) * 1000

    @property
    def shown_empty_ms(self):
        """How long the window stood on the screen with nothing drawn in it."""
        return self.drawn_ms - self.seen_ms


def program_sample(program, data_dir):
    from tests.desktop.harness import Account
    account = Account()
    try:
        shutil.copytree(data_dir, account.data_dir)
        started = time.monotonic()
        process = subprocess.Popen([str(program)], env=account.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        elapsed = PanelStart(started).drawn_ms
        time.sleep(QUICK_ADD_LOAD_S + SETTLE_S)
        pss = tree_pss_kb(process.pid)
        process.kill()
        process.wait()
        return elapsed, pss
    finally:
        account.remove()


# The seeded to-dos fall due over four weeks around today: the overdue ones and today's, half of
# them, fill the today list that the panel opens on, the rest lie ahead.
SEEDED_DUE_DAYS = range(-14, 14)


def seeded_data_dir(program, todos):
    """A returning person's data folder, made by one run of the program: its pinlet.db holds `todos`
    open to-dos (due as SEEDED_DUE_DAYS says), and the first-run guide, which would hold the
    keyboard, is behind them."""
    from tests.desktop.harness import Account, wait_until
    account = Account()
    process = subprocess.Popen([str(program)], env=account.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    def has_to_do_list():
        try:
            return account.query("SELECT count(*) FROM categories WHERE kind = 1")[0][0] == 1
        except sqlite3.OperationalError:  # not created yet
            return False
    wait_until(has_to_do_list, timeout=60, what="the first-run data")
    process.kill()
    process.wait()
    account.seed_todos(todos, due_days=SEEDED_DUE_DAYS)
    account.update_settings(onboardingCompleted=True)
    (account.data_dir / "session-active").unlink(missing_ok=True)
    kept = Path(tempfile.mkdtemp(prefix="pinlet-bench-data-")) / "data"
    shutil.copytree(account.data_dir, kept)
    account.remove()
    return kept


def start_up_and_memory(build):
    program = build / "src" / "pinlet"
    data_dir = seeded_data_dir(program, 1000)
    floor_ms, floor_kb, ours_ms, ours_kb = [], [], [], []
    for _ in range(RUNS):
        ms, kb = floor_sample(build)
        floor_ms.append(ms), floor_kb.append(kb)
        ms, kb = program_sample(program, data_dir)
        ours_ms.append(ms), ours_kb.append(kb)
    shutil.rmtree(data_dir.parent, ignore_errors=True)
    floor_t, ours_t = statistics.median(floor_ms), statistics.median(ours_ms)
    floor_m, ours_m = statistics.median(floor_kb) / 1024, statistics.median(ours_kb) / 1024
    print(f"== start-up and memory, {RUNS} runs each, medians")
    ratio_aim("start-up with 1,000 to-dos, exec to the panel drawn", f"bare window {floor_t:.0f} ms, program "
              f"{ours_t:.0f} ms", ours_t / floor_t, 1.5)
    ratio_aim("memory, whole process tree (PSS), both windows, 1,000 to-dos",
              f"bare window {floor_m:.1f} MB, program {ours_m:.1f} MB", ours_m / floor_m, 1.1)


def ratio_aim(what, figures, ratio, aim):
    verdict = "met" if ratio <= aim else f"MISSED by {ratio - aim:.2f}"
    print(f"{what}: {figures}, ratio {ratio:.2f} (aim <= {aim:g}): {verdict}")


# The parts of one save as the program logs them with PINLET_LOG_TIMING=1, in their order.
SAVE_PARTS = (("pageCopyMs", "page copy (the snapshot copied and written as JSON on the page)"),
              ("messageMs", "message (through the web view to the shell)"),
              ("parseMs", "native parse (the call split, its snapshot left as text)"),
              ("recordsMs", "native records (the text read straight into records, on a worker)"),
              ("writeMs", "write (SQLite, through the commit)"))


def edit_to_commit(build):
    """Enter in the composer to the new row committed in SQLite, with 10,000 to-dos stored, and
    the parts of that time from the program's timing log."""
    from tests.desktop.harness import Account, Program
    program_path = build / "src" / "pinlet"
    data_dir = seeded_data_dir(program_path, 10_000)
    account = Account()
    account.env["PINLET_LOG_TIMING"] = "1"
    shutil.copytree(data_dir, account.data_dir)
    shutil.rmtree(data_dir.parent, ignore_errors=True)
    program = Program(account)
    try:
        program.wait_for_panel(timeout=60)
        times, parts = [], []
        for n in range(RUNS):
            elapsed_ms, timing = program.time_edit(f"edit {n}")
            times.append(elapsed_ms)
            parts.append(timing)
        total = statistics.median(times)
        print(f"== an edit with 10,000 to-dos stored, {RUNS} edits, medians")
        print(f"Enter to the save committed: {total:.0f} ms, {total - SAVE_DELAY_MS:.0f} ms beyond the "
              f"{SAVE_DELAY_MS} ms save delay (aim < 150 ms)")
        measured = 0.0
        for key, name in SAVE_PARTS:
            part = statistics.median(p[key] for p in parts)
            measured += part
            print(f"  {name}: {part:.1f} ms")
        print(f"  the rest (the page taking the Enter and its timer, the commit seen from outside): "
              f"{total - SAVE_DELAY_MS - measured:.0f} ms")
    finally:
        program.kill()
        account.remove()


def main():
    build = release_build()
    under_test_desktop(__file__, build)
    page_sizes(build)
    start_up_and_memory(build)
    edit_to_commit(build)


if __name__ == "__main__":
    main()
