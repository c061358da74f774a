"""Quitting and crashing as a person meets them: what was typed up to the moment of quitting is
kept, every way of ending leaves pinlet.db whole on its own (what a person copies), and a killed
run loses at most the last save delay's edits and is reported next time."""

import contextlib
import os
import signal
import sqlite3
import subprocess
import time
import unittest
from pathlib import Path

from tests.desktop.harness import (PANEL_TITLE, DesktopTest, press, quit_from_tray, type_text, visible_windows,
                                   wait_until)


def catches(pid, number):
    """Whether the process handles the signal itself (its caught-signals mask)."""
    status = Path(f"/proc/{pid}/status").read_text()
    (mask,) = (line.split()[1] for line in status.splitlines() if line.startswith("SigCgt:"))
    return bool(int(mask, 16) >> (number - 1) & 1)


class Quitting(DesktopTest):
    def assert_database_file_alone_holds(self, title):
        """No -wal or -shm is left, and pinlet.db read on its own holds the to-do."""
        database = self.account.database_path
        self.assertEqual(sorted(p.name for p in database.parent.glob("pinlet.db*")), ["pinlet.db"])
        with contextlib.closing(sqlite3.connect(f"file:{database}?immutable=1", uri=True)) as alone:
            self.assertIn((title,), alone.execute("SELECT title FROM todos").fetchall())

    def test_the_tray_quit_and_a_termination_signal_keep_what_was_just_typed_in_the_database_file(self):
        for how in ("the tray's 退出", "SIGTERM", "SIGQUIT"):
            with self.subTest(how):
                self.new_account()
                program = self.start_ready()
                program.add_todo(f"刚刚输入 {how}")
                # Hidden to the tray first: a busy web view holds keys back, and a quit does not
                # wait behind them; Ctrl+Shift+H comes after Enter, so once the panel is gone the
                # page holds the to-do, as it has for a person, who is never that quick.
                press("ctrl+shift+h")
                wait_until(lambda: not visible_windows(PANEL_TITLE), what="the panel to hide")
                if how.startswith("SIG"):
                    program.process.send_signal(getattr(signal, how))
                else:
                    quit_from_tray()
                self.assert_clean_exit(program)
                # Both end through the page's own quit (exit_app), once it has saved.
                self.assert_database_file_alone_holds(f"刚刚输入 {how}")
                self.assertIn(f"刚刚输入 {how}", self.titles())

    def test_a_termination_signal_in_the_first_seconds_ends_the_program_cleanly(self):
        """Before the page listens for a quit there is nothing of the person's to save: the
        program ends at once, as after a clean quit. The signal waits for the program's own first
        step: before it, the dynamic loader links the web view's libraries, which on a busy
        machine alone can take longer than the shortest delay."""
        for delay in (0.3, 1, 2):
            with self.subTest(delay=delay):
                self.new_account()
                program = self.start()
                time.sleep(delay)
                wait_until(lambda: catches(program.process.pid, signal.SIGTERM), what="the program's first step")
                program.process.terminate()
                self.assert_clean_exit(program, timeout=10)
                self.assertEqual(sorted(p.name for p in self.account.data_dir.glob("pinlet.db*")), ["pinlet.db"])
                self.assertEqual(self.account.quick_check(), [("ok",)])

    def test_a_second_program_from_another_session_leaves_the_data_of_the_first_whole(self):
        """The same home with another runtime folder: the second start hands over to the panel
        on the data folder, and every edit made in that one is there after both have ended."""
        first = self.start_ready()
        first.add_todo("第二次启动之前")
        wait_until(lambda: "第二次启动之前" in self.titles(), what="the first to-do to be saved")
        other_runtime = self.account.home / "other-runtime"
        other_runtime.mkdir(mode=0o700)
        second = self.start(env={"XDG_RUNTIME_DIR": str(other_runtime)})
        self.assertEqual(second.process.wait(15), 0, second.output.read_text())

        first.add_todo("第二次启动之后")
        wait_until(lambda: "第二次启动之后" in self.titles(), what="the second to-do to be saved")
        quit_from_tray()
        self.assert_clean_exit(first)
        self.assertLessEqual({"第二次启动之前", "第二次启动之后"}, set(self.titles()))
        self.assertEqual(self.account.log_events().count("app.session_started"), 1)
        self.assertEqual(self.account.quick_check(), [("ok",)])

    def private_display(self):
        """An X server of the test's own, which the test may end: (its process, its display)."""
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: xvfb.poll() is None and xvfb.kill())
        display = f":{xvfb.stdout.readline().decode().strip()}"
        xvfb.stdout.close()
        return xvfb, display

    def test_the_end_of_the_session_leaves_the_database_file_whole(self):
        """The X server going away, as at the end of a session without a signal first: the
        program on a display of its own, which this test ends."""
        xvfb, display = self.private_display()
        program = self.start(env={"DISPLAY": display})
        # The page's first save back of what it loaded: the settings, which live in the -wal.
        wait_until(lambda: "storage.startup_check" in self.account.log_events(), timeout=30, what="the storage")
        wait_until(self.account.settings, timeout=30, what="the page's first save")
        self.assertGreater(os.path.getsize(f"{self.account.database_path}-wal"), 0)

        xvfb.terminate()
        xvfb.wait(15)
        program.process.wait(15)
        database = self.account.database_path
        self.assertEqual(sorted(p.name for p in database.parent.glob("pinlet.db*")), ["pinlet.db"])
        with contextlib.closing(sqlite3.connect(f"file:{database}?immutable=1", uri=True)) as alone:
            self.assertEqual(alone.execute("SELECT COUNT(*) FROM app_settings").fetchone(), (1,))

    def test_a_kill_during_typing_loses_at_most_the_last_save_delay(self):
        program = self.start_ready()
        program.add_todo("早已保存")
        wait_until(lambda: "早已保存" in self.titles(), what="the first to-do to be saved")
        program.add_todo("刚刚输入")
        type_text("正在输")
        program.kill()
        self.assertEqual(self.account.quick_check(), [("ok",)])
        self.assertIn("早已保存", self.titles())

        self.start_panel()
        started = [line["context"] for line in self.account.log() if line["event"] == "app.session_started"]
        self.assertEqual([context["previousExitUnclean"] for context in started], [False, True])
        self.assertEqual(self.account.quick_check(), [("ok",)])
        wait_until(lambda: "早已保存" in self.titles(), what="the stored to-do after the restart")

    def test_each_edit_is_stored_alone_across_a_kill_and_a_restart(self):
        # Many stored to-dos, so that a save sending only its edit differs from one sending all.
        self.become_returning(onboardingCompleted=True)
        self.account.seed_todos(2_000)
        program = self.start_ready()
        for title in ("第一件", "第二件"):
            program.add_todo(title)
            wait_until(lambda: title in self.titles(), what=f"{title} to be stored")
        program.kill()
        program = self.start_ready()
        program.add_todo("重启之后")
        wait_until(lambda: "重启之后" in self.titles(), what="the edit after the restart to be stored")
        titles = self.titles()
        self.assertEqual(len(titles), 2_003)
        self.assertEqual(len(set(titles)), 2_003)
        self.assertEqual(self.account.quick_check(), [("ok",)])


if __name__ == "__main__":
    unittest.main()
