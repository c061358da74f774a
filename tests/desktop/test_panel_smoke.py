"""The shared desktop harness on the real program: it starts with its embedded page, shows the
panel, answers the quick-add shortcut, and survives a kill; the desktop's notification service,
clipboard and screenshots can be read back."""

import subprocess
import unittest

from tests.desktop.harness import (PANEL_TITLE, SCREEN_WIDTH, DesktopTest, clipboard, open_quick_add, set_clipboard,
                                   visible_windows)


class PanelSmoke(DesktopTest):
    def test_the_embedded_panel_starts_shows_and_survives_a_kill(self):
        program = self.start_panel()
        x, y, width, height = program.geometry()
        self.assertEqual(visible_windows(PANEL_TITLE), [program.window])
        self.assertTrue(0 <= x and x + width <= SCREEN_WIDTH and width >= 56 and height >= 200,
                        (x, y, width, height))
        self.assertEqual(self.account.query("SELECT value FROM app_meta WHERE key = 'schema_version'"), [("8",)])
        self.assertEqual(self.account.log_events()[0], "app.session_started")

        shot = program.screenshot("smoke-panel")
        size = subprocess.run(["identify", "-format", "%wx%h", str(shot)], capture_output=True, text=True).stdout
        self.assertEqual(size, f"{width}x{height}")

        open_quick_add()

        program.kill()
        self.assertEqual(self.account.quick_check(), [("ok",)])
        self.start_panel()
        started = [line["context"] for line in self.account.log() if line["event"] == "app.session_started"]
        self.assertEqual([context["previousExitUnclean"] for context in started], [False, True])

    def test_the_desktop_services_the_tests_read(self):
        set_clipboard("剪贴板 ✓")
        self.assertEqual(clipboard(), "剪贴板 ✓")
        if self.notifications.path is None:
            self.skipTest("the test desktop runs without a notification service")
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications",
                        "--method", "org.freedesktop.Notifications.Notify",
                        "待办", "0", "", "待办提醒", "<b>喝水</b>", "[]", "{}", "1000"],
                       check=True, capture_output=True)
        self.assertEqual(self.notifications.wait_for(summary="待办提醒")["body"], "<b>喝水</b>")


if __name__ == "__main__":
    unittest.main()
