"""A person's stories across the panel, on the real program: each a short walk with its checks at
the end, read from pinlet.db, the notification service and the screen."""

import datetime
import unittest

from tests.desktop.harness import PANEL_TITLE, QUICK_ADD_TITLE, DesktopTest, press, type_text, visible_windows, wait_until


def day_key(day):
    return day.isoformat()


class FirstRun(DesktopTest):
    def test_the_panel_shows_runs_the_guide_and_turns_a_typed_line_into_a_to_do(self):
        program = self.start()
        program.wait_for_panel(timeout=30)  # the page shows it once ready, no shortcut needed
        self.assertEqual(program.geometry()[2:], (480, 680))
        self.assertIs(self.account.settings().get("onboardingCompleted"), False)
        program.screenshot("first-run-guide")

        program.focus()  # the panel shows without taking the focus; the person clicks into it
        press("Escape")  # finishes the guide for good
        wait_until(lambda: self.account.settings().get("onboardingCompleted") is True, what="the guide to finish")

        program.add_todo("明天 下午3点 开会 !高 #工作")
        tomorrow = day_key(datetime.date.today() + datetime.timedelta(days=1))
        wait_until(lambda: "开会" in self.titles(), what="the typed to-do to be stored")
        (todo,) = [t for t in self.account.todos("id", "title", "due_date", "remind_at", "priority")
                   if t["title"] == "开会"]
        self.assertEqual((todo["due_date"], todo["remind_at"], todo["priority"]),
                         (f"{tomorrow}T00:00:00", f"{tomorrow}T15:00:00.000", 3))
        tags = self.account.query("SELECT t.name FROM todo_tags l JOIN tags t ON t.id = l.tag_id WHERE l.todo_id = ?",
                                  todo["id"])
        self.assertEqual(tags, [("工作",)])


class QuickAdd(DesktopTest):
    def test_a_line_typed_in_the_quick_add_window_reaches_the_list(self):
        self.start_ready()
        press("ctrl+shift+Return")
        window = wait_until(lambda: visible_windows(QUICK_ADD_TITLE), what="the quick-add window")[0]
        self.programs[0].focus(window)
        type_text("后天 买牛奶 !中")
        press("Return")  # adds and closes
        wait_until(lambda: "买牛奶" in self.titles(), what="the quick-added to-do")
        (todo,) = [t for t in self.account.todos("title", "due_date", "priority") if t["title"] == "买牛奶"]
        after_tomorrow = day_key(datetime.date.today() + datetime.timedelta(days=2))
        self.assertEqual((todo["due_date"], todo["priority"]), (f"{after_tomorrow}T00:00:00", 2))
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to close")
        self.assertTrue(visible_windows(PANEL_TITLE))


class Reminders(DesktopTest):
    def test_a_reminder_due_while_hidden_to_the_tray_reaches_the_notification_service(self):
        if self.notifications.path is None:
            self.skipTest("the test desktop runs without a notification service")
        program = self.start_ready()
        program.add_todo("1分钟后 喝水")
        wait_until(lambda: "喝水" in self.titles(), what="the to-do with its reminder")
        press("ctrl+shift+h")  # hide to the tray
        wait_until(lambda: not visible_windows(PANEL_TITLE), what="the panel to hide")
        received = self.notifications.wait_for(timeout=90, summary="待办提醒")
        self.assertEqual(received["body"], "喝水\n打开待办可完成或稍后处理")
        wait_until(lambda: self.account.query("SELECT reminder_fired FROM todos WHERE title = '喝水'") == [(1,)],
                   what="the reminder to be stored as fired")


if __name__ == "__main__":
    unittest.main()
