"""The program when the web process drawing its windows crashes (aborted with SIGABRT, as an
unlucky user's machine might): a crash now and then costs nothing stored and both windows work
again; pages that keep crashing are left alone with a message, and the program still quits."""

import datetime
import os
import signal
import unittest
from pathlib import Path

from tests.desktop.harness import (QUICK_ADD_TITLE, DesktopTest, holds, open_quick_add, press, quit_from_tray,
                                   show_quick_add, type_text, visible_windows, wait_until)

MESSAGE_TITLE = "提示"  # the program's own message dialog


def web_processes(parent):
    """The pids of the web processes of the program `parent`, oldest first."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            program = (entry / "cmdline").read_bytes().split(b"\0")[0]
            stat = (entry / "stat").read_text()
        except (OSError, ValueError):
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if os.path.basename(program) == b"WebKitWebProcess" and int(fields[1]) == parent:
            found.append((int(fields[19]), int(entry.name)))
    return [pid for _, pid in sorted(found)]


class WebProcess:
    """The one web process that draws both windows: the panel's page loads first and the quick-add
    page joins it; when it crashes, both pages load again in a new one."""

    def __init__(self, program):
        self.parent = program.process.pid
        self.pid = wait_until(lambda: next(iter(web_processes(self.parent)), None), what="the web process")

    def crash(self):
        crashed = self.pid
        os.kill(crashed, signal.SIGABRT)
        wait_until(lambda: crashed not in web_processes(self.parent), what="the web process to end")

    def new_process(self):
        return next((pid for pid in web_processes(self.parent) if pid != self.pid), None)

    def wait_for_reload(self):
        """Waits for the new web process to be under way: WebKit ends the whole program when one
        dies in its first moments, before it has reported to the program at all."""
        pid = self.pid = wait_until(self.new_process, what="the pages to load again")
        wait_until(lambda: threads(pid) >= 4, what="the new web process to start its threads")


def threads(pid):
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return 0
    return int(stat[stat.rindex(")") + 2:].split()[17])


class PageCrashes(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start_returning()
        self.process = WebProcess(self.program)

    def crashes_logged(self):
        crashes = [line["context"] for line in self.account.log() if line["event"] == "app.page_crashed"]
        return sorted(crashes, key=lambda crash: crash["window"])

    def test_both_pages_load_again_after_a_crash_with_everything_stored(self):
        self.program.add_todo("崩溃之前")
        wait_until(lambda: self.titles() == ["崩溃之前"], what="the first to-do stored")
        self.process.crash()
        self.process.wait_for_reload()
        # The view keeps the crashed page's last frame until the new page commits: keys typed
        # before then would reach no page.
        wait_until(lambda: not self.program.composer_focused(), interval=0.01, what="the crashed page's frame to go")

        self.program.add_todo("崩溃之后")
        wait_until(lambda: sorted(self.titles()) == sorted(["崩溃之前", "崩溃之后"]), what="the to-do typed after the crash")
        open_quick_add()
        type_text("快速添加")
        press("Return")
        wait_until(lambda: "快速添加" in self.titles(), what="the to-do added in the quick-add window")
        self.assertEqual(self.crashes_logged(), [{"window": label, "reason": "crashed", "reloading": True}
                                                 for label in ("main", "quick-add")])
        self.assertEqual(web_processes(self.program.process.pid), [self.process.pid])
        self.assertEqual(visible_windows(MESSAGE_TITLE), [])

    def test_pages_that_keep_crashing_are_left_with_a_message_and_the_tray_still_quits(self):
        for _ in range(2):
            self.process.crash()
            self.process.wait_for_reload()
        self.process.crash()

        wait_until(lambda: visible_windows(MESSAGE_TITLE), what="the message that the page stopped")
        holds(lambda: self.process.new_process() is None, 2, what="no new web process for the stopped pages")
        self.assertEqual([crash["reloading"] for crash in self.crashes_logged()], [True, True, False] * 2)
        self.program.screenshot("page-stopped-message", visible_windows(MESSAGE_TITLE)[0])

        quit_from_tray()
        self.assert_clean_exit(self.program)

    def test_the_quick_add_window_shows_only_once_its_page_has_loaded_again(self):
        tomorrow = (datetime.date.today() + datetime.timedelta(days=1)).isoformat()
        open_quick_add()
        press("Escape")
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to hide")

        # Pressed while the page is still loading again, the shortcut shows the window once it can
        # take the keys typed into it at once.
        self.process.crash()
        show_quick_add()
        type_text("明天 交电费")
        press("Return")
        wait_until(lambda: self.account.query("SELECT title, due_date FROM todos") == [("交电费", f"{tomorrow}T00:00:00")],
                   what="the to-do typed after the crash")
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to hide")

        # Showing while its page crashes, it hides and comes back with the page.
        self.process.wait_for_reload()
        open_quick_add()
        self.process.crash()
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the window to hide without a page")
        wait_until(lambda: visible_windows(QUICK_ADD_TITLE), what="the window back with the page")
        open_quick_add()
        type_text("后天 取快递")
        press("Return")
        wait_until(lambda: ("取快递",) in self.account.query("SELECT title FROM todos"), what="the second to-do")


if __name__ == "__main__":
    unittest.main()
