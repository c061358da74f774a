"""The drawers and the first-run guide of the real program, reached as a person reaches them:
emptying the trash, asked in the program's own dialog, refused with Escape and accepted with
Return, the keyboard back in the panel after each answer; copying an archived note to the X
clipboard; and the guide that shows once, ends with Escape and stays gone after a restart.

Keys do the work wherever the panel has them. The few clicks go to points of the panel's fixed
480x680 layout, measured once in the browser preview of the page."""

import contextlib
import sqlite3
import subprocess
import unittest

from tests.desktop.harness import DesktopTest, clipboard, press, set_clipboard, visible_windows, wait_until

# Points in the panel, from its top-left corner (measured at 480x680 in the browser preview).
RAIL_ARCHIVE = (28, 120)  # the rail's "归档" below the to-do tab, with no note tab before it
GUIDE_PRIMARY = (379, 499)  # inside the guide's "下一步", left of its text
DRAWER_BODY = (64, 60, 400, 600)  # the panel right of the rail, below the title bar

BRAND = (232, 115, 74)  # the default theme's primary colour


def mean_colour(program, x, y, size=4):
    """The average colour of a small square of the screen at (x, y) of the panel."""
    left, top, _, _ = program.geometry()
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{size}x{size}+{left + x}+{top + y}",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=15).stdout
    pixels = [raw[i:i + 3] for i in range(0, len(raw), 3)]
    return tuple(round(sum(p[c] for p in pixels) / len(pixels)) for c in range(3))


def near(colour, expected, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class Drawers(DesktopTest):
    def start_seeded(self, seed):
        """Someone past the first run whose pinlet.db `seed(db)` filled; the panel focused."""
        self.become_returning()
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            seed(db)
        program = self.start()
        program.wait_for_panel()
        program.focus_composer()
        return program

    def test_emptying_the_trash_answered_with_return_removes_every_trashed_row(self):
        def seed(db):
            (board,) = db.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
            db.executemany(
                "INSERT INTO todos (id, title, is_done, created_at, reminder_fired, notes, sort_order, priority,"
                " category_id, deleted_at) VALUES (?, ?, 0, '2026-12-01T09:00:00.000', 0, '', ?, 0, ?, ?)",
                [(f"{n:032x}", f"事项 {n}", n, board, None if n == 0 else "2026-12-02T10:00:00.000")
                 for n in range(4)])
        program = self.start_seeded(seed)

        program.open_menu()
        press("End", "Up", "Up")  # 退出, 设置, then 待办回收站
        before = program.pixels(box=DRAWER_BODY)
        press("Return")
        program.wait_for_redraw(before, box=DRAWER_BODY, what="the trash drawer")
        # The drawer opens with the focus in its search field; back past "×" to "清空".
        shade = program.shade()
        press("shift+Tab", "shift+Tab", "Return")
        program.wait_for_question(shade)
        # Asked in the panel itself, which keeps the keyboard: no window of its own.
        self.assertTrue(program.is_active())
        self.assertEqual(visible_windows("请确认"), [])
        program.screenshot("trash-question")
        press("Escape")  # declined: nothing goes
        program.wait_for_answer(shade)
        self.assertEqual(self.account.query("SELECT COUNT(*) FROM todos WHERE deleted_at IS NOT NULL"), [(3,)])
        press("Return")  # "清空" kept the focus: asked again, and this time accepted
        program.accept_question(shade)

        wait_until(lambda: self.account.query("SELECT COUNT(*) FROM todos WHERE deleted_at IS NOT NULL") == [(0,)],
                   what="the trashed rows gone from pinlet.db")
        self.assertEqual(self.titles(), ["事项 0"])
        self.assertEqual(self.account.quick_check(), [("ok",)])
        program.wait_for_answer(shade)

    def test_copying_an_archived_note_puts_its_content_on_the_x_clipboard(self):
        content = "会议纪要\n第二行 & <b>原样</b>"

        def seed(db):
            # The first run's note, archived: the rail then shows "归档 1" right below the to-do tab.
            db.execute("UPDATE categories SET is_archived = 1, archived_at = '2026-12-01T09:00:00.000',"
                       " archived_from_index = 0, content = ? WHERE kind = 0", (content,))
        program = self.start_seeded(seed)
        set_clipboard("之前的内容")

        before = program.pixels(box=DRAWER_BODY)
        program.click(*RAIL_ARCHIVE)
        program.wait_for_redraw(before, box=DRAWER_BODY, what="the archive drawer")
        # From the drawer's search field, the note's card opens its detail, the focus on its "×";
        # then past the content to "复制内容".
        press("Tab", "Return", "Tab", "Tab", "Return")

        wait_until(lambda: clipboard() == content, what="the note's content on the clipboard")

    def test_the_first_run_shows_the_guide_once(self):
        program = self.start_panel()
        wait_until(lambda: near(mean_colour(program, *GUIDE_PRIMARY), BRAND), what="the guide's primary button")
        self.assertIs(self.account.settings().get("onboardingCompleted"), False)

        program.focus()  # the panel shows without taking the focus
        press("Escape")
        wait_until(lambda: self.account.settings().get("onboardingCompleted") is True,
                   what="the finished guide stored")
        program.stop()

        again = self.start()
        again.wait_for_panel()
        # Nothing holds the focus: a line typed after the shortcut lands in the composer. By the
        # time it is stored, a guide would have faded in long since.
        again.add_todo("guide gone")
        wait_until(lambda: "guide gone" in self.titles(), what="the typed to-do in pinlet.db")
        self.assertFalse(near(mean_colour(again, *GUIDE_PRIMARY), BRAND), "no guide after a restart")


if __name__ == "__main__":
    unittest.main()
