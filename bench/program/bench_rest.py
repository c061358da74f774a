#!/usr/bin/env python3
"""What the program costs while nothing happens, in each state a person leaves it in, beside a
bare WebKitGTK window showing a static page (bench_shell's floor), the two run in turn for each
state: the whole process tree's CPU time, its wakeups (the context switches of all its threads,
voluntary or not) and the X requests it makes meanwhile. Each runs under xtrace, which relays
every message between its client and the X server and prints each request: the requests are the
lines it prints during the quiet time.
Usage: bench_rest.py BUILD_DIR (a release build); runs itself under the test desktop."""

import contextlib
import datetime
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench_program import process_tree, release_build, seeded_data_dir, under_test_desktop  # noqa: E402

TODOS = 1000
SETTLE_S = 5.0  # after the state is reached: start-up work and any pulse of a new badge are over
QUIET_S = 20.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
TARGET_CPU, TARGET_WAKEUPS = 2.0, 10.0
REQUEST_LINE = re.compile(r"^\d+:<:[0-9a-f]+:\s*\d+: (?:[A-Za-z0-9-]+-)?Request\(")

SCREEN_WIDTH = int(os.environ.get("PINLET_TEST_SCREEN_WIDTH", "1280"))
EXPANDED = (480, 680)
TOP = 40
ON_PANEL = (SCREEN_WIDTH - EXPANDED[0] // 2, TOP + EXPANDED[1] // 2)
AWAY = (200, 400)


def place(left, docked, expanded):
    return dict(width=EXPANDED[0], height=EXPANDED[1], expandedWidth=EXPANDED[0], expandedHeight=EXPANDED[1],
                left=left, top=TOP, physicalLeft=left, physicalTop=TOP, isSideDocked=docked,
                isSideDockExpanded=expanded, isCollapsed=docked and not expanded, onboardingCompleted=True)


DOCKED = place(SCREEN_WIDTH - EXPANDED[0], True, True)
COLLAPSED = place(SCREEN_WIDTH - 56, True, False)

# name, stored settings, where the pointer rests, program arguments, a fired reminder stored.
STATES = (
    ("docked and collapsed, pointer away", COLLAPSED, AWAY, (), False),
    ("expanded, pointer on it", DOCKED, ON_PANEL, (), False),
    ("hidden to the tray", dict(DOCKED, startHiddenToTray=True), AWAY, ("--pinlet-autostart",), False),
    ("a dialog open (the first-run guide)", dict(DOCKED, onboardingCompleted=False), ON_PANEL, (), False),
    ("a pending reminder's badge, expanded", DOCKED, ON_PANEL, (), True),
)


def counters(pids):
    """CPU seconds of the processes so far (their ended threads included), and the context
    switches so far of each of their threads, by thread."""
    ticks, switches = 0, {}
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])  # utime, stime
            for task in Path(f"/proc/{pid}/task").iterdir():
                status = (task / "status").read_text().splitlines()
                switches[task.name] = sum(int(line.split()[1]) for line in status if "ctxt_switches:" in line)
        except OSError:  # ended meanwhile
            pass
    return ticks / CLOCK_TICKS, switches


def switches_between(before, after):
    """The threads' context switches between two readings; a thread that ended meanwhile takes
    its last ones with it, so churning threads count low."""
    return sum(count - before.get(thread, 0) for thread, count in after.items())


def requests_in(trace):
    try:
        with trace.open(errors="replace") as lines:
            return sum(1 for line in lines if REQUEST_LINE.match(line))
    except OSError:
        return 0


def traced(command, env, trace):
    """The command under xtrace on a display of its own; xtrace writes every request to `trace`."""
    fake = f":{int(os.environ['DISPLAY'].lstrip(':').split('.')[0]) + 40}"
    return subprocess.Popen(["xtrace", "--nocopyauthentication", "--fakedisplay", fake, "--outfile", str(trace),
                             "--", *command], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def measure(tracer, trace):
    """The cost of the traced program's tree (xtrace left out) over the quiet time."""
    def tree():
        return [pid for pid in process_tree(tracer.pid) if pid != tracer.pid]
    time.sleep(SETTLE_S)
    cpu0, switches0 = counters(tree())
    requests0 = requests_in(trace)
    time.sleep(QUIET_S)
    cpu1, switches1 = counters(tree())
    per_minute = 60 / QUIET_S
    return ((cpu1 - cpu0) * per_minute, switches_between(switches0, switches1) * per_minute,
            requests_in(trace) - requests0)


def end(process):
    for pid in reversed(process_tree(process.pid)):
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
    process.wait()


def bare_window(build, workdir):
    trace = workdir / "bare.xtrace"
    tracer = traced([str(build / "bench" / "shell" / "bench_shell"), "floor-at-rest"], dict(os.environ), trace)
    try:
        if tracer.stdout.readline().strip() != "painted":
            raise RuntimeError("the bare window never painted")
        return measure(tracer, trace)
    finally:
        end(tracer)


def store_fired_reminder(database):
    today = datetime.date.today().isoformat()
    with contextlib.closing(sqlite3.connect(database)) as db, db:
        (category,) = db.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
        db.execute("INSERT INTO todos (id, title, is_done, created_at, due_date, remind_at, reminder_fired, notes,"
                   " sort_order, priority, category_id) VALUES (?, '提醒', 0, ?, ?, ?, 1, '', -1, 0, ?)",
                   (uuid.uuid4().hex, f"{today}T08:00:00.000", f"{today}T00:00:00", f"{today}T08:30:00.000",
                    category))


def program_in_state(build, data_dir, workdir, state):
    from tests.desktop.harness import Account, PANEL_TITLE, visible_windows, wait_until, xdotool
    _, settings, pointer, args, fired = state
    account = Account()
    try:
        shutil.copytree(data_dir, account.data_dir)
        account.update_settings(**settings)
        if fired:
            store_fired_reminder(account.database_path)
        xdotool("mousemove", *pointer)
        trace = workdir / "program.xtrace"
        with contextlib.closing(sqlite3.connect(f"file:{account.database_path}?mode=ro", uri=True)) as db, db:
            version = lambda: db.execute("PRAGMA data_version").fetchone()[0]
            before = version()
            tracer = traced([str(build / "src" / "pinlet"), *args], account.env, trace)
            try:
                # The page's first save follows its load, shown or hidden.
                wait_until(lambda: version() != before, timeout=60, what="the page's first save")
                if "--pinlet-autostart" not in args:
                    wait_until(lambda: visible_windows(PANEL_TITLE), timeout=60, what="the panel")
                return measure(tracer, trace)
            finally:
                end(tracer)
    finally:
        account.remove()


def verdict(ok):
    return "ok" if ok else "MISS"


def main():
    build = release_build()
    under_test_desktop(__file__, build)
    workdir = Path(tempfile.mkdtemp(prefix="pinlet-bench-rest-"))
    data_dir = seeded_data_dir(build / "src" / "pinlet", TODOS)
    missed = []
    try:
        print(f"== at rest with {TODOS:,} to-dos, {QUIET_S:.0f} s each after {SETTLE_S:.0f} s of settling, "
              f"beside the bare window run just before")
        for state in STATES:
            bare_cpu, bare_switches, bare_requests = bare_window(build, workdir)
            cpu, switches, requests = program_in_state(build, data_dir, workdir, state)
            cpu_ratio = cpu / max(bare_cpu, 1 / CLOCK_TICKS)
            switch_ratio = switches / max(bare_switches, 1)
            checks = (cpu_ratio <= TARGET_CPU, switch_ratio <= TARGET_WAKEUPS, requests == 0)
            print(f"{state[0]}: CPU {cpu:.2f} s/min (bare {bare_cpu:.2f}), ratio {cpu_ratio:.1f} "
                  f"(target <= {TARGET_CPU:g}) {verdict(checks[0])}; wakeups {switches:,.0f}/min (bare "
                  f"{bare_switches:,.0f}), ratio {switch_ratio:.1f} (target <= {TARGET_WAKEUPS:g}) "
                  f"{verdict(checks[1])}; X requests {requests} in {QUIET_S:.0f} s (bare {bare_requests}, "
                  f"target 0) {verdict(checks[2])}")
            if not all(checks):
                missed.append(state[0])
    finally:
        shutil.rmtree(data_dir.parent, ignore_errors=True)
        shutil.rmtree(workdir, ignore_errors=True)
    if missed:
        print("missed at rest: " + "; ".join(missed))


if __name__ == "__main__":
    main()
