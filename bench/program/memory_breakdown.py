#!/usr/bin/env python3
"""Where the memory goes: PSS of each process of the bare window's tree and of the program's (both
windows loaded, once its memory has settled), and within each its largest mappings by what they map.
Usage: memory_breakdown.py [--todos=N] BUILD_DIR [TOP] (a release build; N stored to-dos, 1,000 by
default); runs itself under the test desktop. Extra environment for the program (a lever to try)
can be given as NAME=VALUE arguments."""

import shutil
import subprocess
import sys
import time
from collections import defaultdict
from pathlib import Path

from bench_program import QUICK_ADD_LOAD_S, ROOT, process_tree, seeded_data_dir, under_test_desktop

SETTLE_S = 1.0
LOAD_ATTEMPTS = 3


def mapping_kind(name, inode):
    if not name:
        return "[anon]"
    if name.startswith("["):
        return name.split(":")[0] + "]" if ":" in name else name
    if name.startswith("/memfd:") or name.startswith("/dev/shm") or inode == "0":
        return "[shared memory] " + name
    return name


def process_mappings(pid):
    """{kind: (pss_kb, private_dirty_kb)} for one process, and its command name."""
    totals = defaultdict(lambda: [0, 0])
    kind = None
    try:
        comm = Path(f"/proc/{pid}/comm").read_text().strip()
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return None, {}
    for line in lines:
        head = line.split(None, 5)
        if "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
            kind = mapping_kind(head[5] if len(head) > 5 else "", head[4])
        elif head[0] == "Pss:":
            totals[kind][0] += int(head[1])
        elif head[0] == "Private_Dirty:":
            totals[kind][1] += int(head[1])
    return comm, totals


def snapshot(root_pid):
    return [(pid, *process_mappings(pid)) for pid in process_tree(root_pid)]


def web_processes(root_pid):
    def is_web_process(pid):
        try:
            return Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProces")
        except OSError:
            return False
    return sum(map(is_web_process, process_tree(root_pid)))


def settled_snapshot(root_pid):
    """The tree once its memory has stopped growing (both pages loaded), or after half a minute."""
    def pss(taken):
        return sum(kb for _, _, maps in taken for kb, _ in maps.values())
    taken = snapshot(root_pid)
    for _ in range(30):
        time.sleep(SETTLE_S)
        before, taken = taken, snapshot(root_pid)
        if abs(pss(taken) - pss(before)) < 512:
            break
    return taken


def report(title, processes, top):
    total = sum(sum(v[0] for v in maps.values()) for _, _, maps in processes)
    print(f"== {title}: {total / 1024:.1f} MB PSS")
    for pid, comm, maps in processes:
        if comm is None:
            continue
        pss = sum(v[0] for v in maps.values())
        dirty = sum(v[1] for v in maps.values())
        print(f"  {comm} ({pid}): PSS {pss / 1024:.1f} MB, private dirty {dirty / 1024:.1f} MB")
        for kind, (kb, dirty_kb) in sorted(maps.items(), key=lambda item: -item[1][0])[:top]:
            print(f"    {kb / 1024:7.1f} MB PSS {dirty_kb / 1024:7.1f} MB dirty  {kind}")


def floor_snapshot(build):
    """The bare window's tree, read while it settles after its first frame (it exits after)."""
    process = subprocess.Popen([str(build / "bench" / "shell" / "bench_shell"), "floor"], stdout=subprocess.PIPE,
                               text=True)
    last = []
    while process.poll() is None:
        taken = snapshot(process.pid)
        if web_processes(process.pid) and all(maps for _, _, maps in taken):  # not yet exiting
            last = taken
        time.sleep(0.2)
    print(f"(bare window reported: {process.stdout.read().strip()})")
    return last


def program_snapshot(build, extra_env, todos):
    """The program's tree once the page has its data (its start-up save is logged) and the memory
    has settled; a start whose page timed out loading is tried again."""
    from tests.desktop.harness import Account, PANEL_TITLE, visible_windows, wait_until
    program = build / "src" / "pinlet"
    data_dir = seeded_data_dir(program, todos)
    try:
        for attempt in range(LOAD_ATTEMPTS):
            account = Account()
            account.env["PINLET_LOG_TIMING"] = "1"
            shutil.copytree(data_dir, account.data_dir)
            process = subprocess.Popen([str(program)], env={**account.env, **extra_env}, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: visible_windows(PANEL_TITLE), timeout=60, what="the panel", interval=0.005)
                wait_until(account.save_timings, timeout=30, what="the start-up save")
                time.sleep(QUICK_ADD_LOAD_S)
                return settled_snapshot(process.pid)
            except AssertionError as failure:
                print(f"(start {attempt + 1}: {failure})")
            finally:
                process.kill()
                process.wait()
                account.remove()
        raise AssertionError(f"the page had not loaded its data in {LOAD_ATTEMPTS} starts")
    finally:
        shutil.rmtree(data_dir.parent, ignore_errors=True)


def main():
    args = sys.argv[1:]
    named = dict(arg[2:].split("=", 1) for arg in args if arg.startswith("--"))
    extra_env = dict(arg.split("=", 1) for arg in args if "=" in arg and not arg.startswith("--"))
    positional = [arg for arg in args if "=" not in arg]
    todos = int(named.get("todos", 1000))
    build = Path(positional[0] if positional else ROOT / "build" / "release").resolve()
    top = int(positional[1]) if len(positional) > 1 else 8
    under_test_desktop(__file__, build)
    report("bare window", floor_snapshot(build), top)
    report(f"program, both windows, {todos:,} to-dos" + (f" with {extra_env}" if extra_env else ""),
           program_snapshot(build, extra_env, todos), top)


if __name__ == "__main__":
    main()
