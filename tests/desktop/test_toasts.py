"""The panel's toasts in the real program: a reminder's toast and a completion toast stand apart,
the toast of a reminder that waits no more goes, and no toast covers the batch bar of the undated
drawer, whose buttons a person is about to press."""

import datetime
import time
import unittest

from tests.desktop import test_layout
from tests.desktop.engine import EngineTest
from tests.desktop.harness import wait_until

MEETING, REPORT = f"{0:032x}", f"{1:032x}"  # the ids of the first two seeded to-dos


def check_box(todo_id):
    return f".todo-item[data-todo-id='{todo_id}'] .circle-check"


def apart(upper, lower):
    """The first box lies wholly above the second."""
    return upper["y"] + upper["height"] <= lower["y"]


class Toasts(EngineTest):
    # Someone past the first run with to-dos due today, the panel started and focused.
    start_seeded = test_layout.Layout.start_seeded

    def test_a_reminder_toast_stands_above_the_completion_toast_and_goes_once_nothing_waits(self):
        def remind_soon(db):
            due = datetime.datetime.now() + datetime.timedelta(seconds=20)
            db.execute("UPDATE todos SET remind_at = ? WHERE id = ?", (due.isoformat(timespec="milliseconds"), MEETING))
        _, page = self.start_seeded(2, remind_soon)
        wait_until(lambda: page.rect(".notice-toast.actionable"), timeout=60, what="the reminder's toast")
        shown_at = time.monotonic()

        page.click(check_box(REPORT))
        completion = page.find(".done-toast")
        reminder = page.find(".notice-toast.actionable")
        self.assertTrue(apart(reminder, completion), (reminder, completion))

        # Left alone, the toast turns into the count line; once its to-do is done there is nothing
        # left to count, and it goes.
        wait_until(lambda: page.rect(".notice-toast.reminder-compact"), timeout=30 - (time.monotonic() - shown_at),
                   what="the compact count line")
        # It counts as the reminder centre does, its one button beside the count.
        count = page.find(".notice-toast.reminder-compact strong")
        button = page.find(".notice-toast.reminder-compact button")
        self.assertEqual(page.read("return document.querySelector(arguments[0]).textContent",
                                   ".notice-toast.reminder-compact strong"), "1 条待处理提醒")
        self.assertLess(abs((count["y"] + count["height"] / 2) - (button["y"] + button["height"] / 2)), 4, (count, button))
        page.click(check_box(MEETING))
        wait_until(lambda: self.account.query("SELECT is_done FROM todos WHERE id = ?", MEETING) == [(1,)],
                   what="the reminded to-do done")
        wait_until(lambda: page.rect(".notice-toast") is None, what="the spent reminder toast to go")

    def test_the_undo_toast_of_a_batch_stands_above_the_batch_bar(self):
        def undated(db):
            db.execute("UPDATE todos SET due_date = NULL")
        _, page = self.start_seeded(2, undated)
        page.click("button[aria-label='打开应用菜单']")
        page.click("[role='menuitem']", "待安排")
        page.click(".unplanned-drawer button", "批量管理")
        page.click(".unplanned-check input")
        page.click(".unplanned-batch-bar button", "完成")
        wait_until(lambda: self.account.query("SELECT count(*) FROM todos WHERE is_done = 1") == [(1,)],
                   what="the chosen to-do done")
        # The batch ends with the action; taken up again while its undo toast shows, its bar
        # lifts the toast.
        page.find(".done-toast")
        page.click(".unplanned-drawer button", "批量管理")
        bar = page.find(".unplanned-batch-bar")
        wait_until(lambda: (toast := page.rect(".done-toast")) and apart(toast, bar), timeout=5,
                   what="the undo toast above the bar while it shows")


if __name__ == "__main__":
    unittest.main()
