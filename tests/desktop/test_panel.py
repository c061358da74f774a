"""The panel of the real program as a person meets it: it shows itself after start-up, a
line typed after the show-panel shortcut becomes a stored to-do, a reminder due while the panel
has no focus reaches the notification service, and a termination right after typing keeps the
last line."""

import contextlib
import datetime
import html
import re
import signal
import sqlite3
import unittest

from tests.desktop.harness import PANEL_TITLE, SCREEN_WIDTH, DesktopTest, press, type_text, visible_windows, wait_until


def shown_text(markup):
    """What a notification service that reads the body as markup shows of it."""
    return html.unescape(re.sub(r"<[^>]*>", "", markup))


def local_stamp(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.000")


class Panel(DesktopTest):
    def test_the_panel_shows_itself_after_start_up(self):
        # Nothing but the program: no shortcut, no tray click. The page's first layer call shows it.
        program = self.start()
        program.wait_for_panel()
        x, _, width, height = program.geometry()
        self.assertEqual((width, height), (480, 680))
        self.assertTrue(0 <= x and x + width <= SCREEN_WIDTH, program.geometry())

    def test_a_line_typed_after_the_shortcut_becomes_a_stored_to_do(self):
        program = self.start_returning()
        program.add_todo("明天 下午3点 开会 #工作 !高")
        rows = wait_until(lambda: self.account.query(
            "SELECT t.due_date, t.remind_at, t.priority, g.name FROM todos t"
            " JOIN todo_tags l ON l.todo_id = t.id JOIN tags g ON g.id = l.tag_id WHERE t.title = '开会'"),
            what="the to-do in pinlet.db")
        tomorrow = (datetime.date.today() + datetime.timedelta(days=1)).isoformat()
        [(due, remind, priority, tag)] = rows
        self.assertEqual((due, remind[:16], priority, tag), (f"{tomorrow}T00:00:00", f"{tomorrow}T15:00", 3, "工作"))

    def test_a_reminder_due_without_focus_reaches_the_notification_service_as_typed(self):
        if self.notifications.path is None:
            self.skipTest("the test desktop runs without a notification service")
        self.start_returning().stop()
        title = "买 A&B <牛奶>"
        self.account.seed_todos(1, title="提醒")
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            db.execute("UPDATE todos SET title = ?, remind_at = ?, due_date = ?", (
                title, local_stamp(datetime.datetime.now() - datetime.timedelta(minutes=1)),
                f"{datetime.date.today().isoformat()}T00:00:00"))
        # Started as at log-in: the panel shows without taking the focus.
        self.start().wait_for_panel()
        notification = self.notifications.wait_for(summary="待办提醒")
        self.assertEqual(shown_text(notification["body"]), f"{title}\n打开待办可完成或稍后处理")
        wait_until(lambda: self.account.query("SELECT reminder_fired FROM todos") == [(1,)],
                   what="the reminder stored as fired")

    def test_a_termination_right_after_typing_keeps_the_last_line(self):
        program = self.start_returning()
        program.focus_composer()
        type_text("最后一行")
        press("Return")
        # A busy web view holds keys back and a signal does not wait behind them: Ctrl+Shift+H,
        # which comes after Enter, tells when the page has the line.
        press("ctrl+shift+h")
        wait_until(lambda: not visible_windows(PANEL_TITLE), what="the panel to hide")
        program.stop(signal.SIGTERM)
        self.assert_clean_exit(program)
        self.assertIn("最后一行", self.titles())


if __name__ == "__main__":
    unittest.main()
