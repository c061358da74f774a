"""The page's layers and texts in the real program, as WebKitGTK draws them: a to-do menu opened
where a reminder's toast lies takes the click that moves the to-do to the trash; a press beside
the rail lands on the settings dialog, not on the resize grip under it; and a row keeps its facts
whole, its hidden count shown, and a very long title to three lines; small targets whole, a menu
entry on one line, and the details of the last row brought into sight."""

import contextlib
import datetime
import sqlite3
import unittest

from tests.desktop.engine import EngineTest
from tests.desktop.harness import press, wait_until


def centre(box):
    return round(box["x"] + box["width"] / 2), round(box["y"] + box["height"] / 2)


def inside(point, box):
    return box["x"] <= point[0] <= box["x"] + box["width"] and box["y"] <= point[1] <= box["y"] + box["height"]


class Layout(EngineTest):
    def start_seeded(self, count, change=None):
        """Someone past the first run with `count` to-dos due today, which `change(db)` may amend;
        the panel started and focused, its page opened."""
        self.become_returning()
        self.account.seed_todos_due_today(*[(f"事项 {n + 1}", None) for n in range(count)])
        if change:
            with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
                change(db)
        program = self.start()
        program.wait_for_panel()
        program.focus_composer()
        return program, self.page(program)

    def open_settings(self, page):
        page.click("button[aria-label='打开应用菜单']")
        page.click("[role='menuitem']", "设置")
        page.find(".settings-dialog")

    def test_a_menu_opened_over_a_reminder_toast_takes_the_click(self):
        # A reminder due a while after the start, once the panel has the focus: its toast stays.
        def remind_soon(db):
            due = datetime.datetime.now() + datetime.timedelta(seconds=25)
            db.execute("UPDATE todos SET remind_at = ? WHERE sort_order = 0", (due.isoformat(timespec="milliseconds"),))
        program, page = self.start_seeded(14, remind_soon)
        toast = wait_until(lambda: page.rect(".notice-toast.actionable"), timeout=60, what="the reminder's toast")

        # Right-clicked just high enough for the menu to open below the pointer, the menu reaches
        # down over the toast; its last entry moves the row to the trash.
        first = page.find(".todo-item")
        program.click(440, centre(first)[1], button=3)
        height = page.find(".item-menu")["height"]
        press("Escape")
        wait_until(lambda: page.rect(".item-menu") is None, what="the menu closed")
        program.click(440, round(680 - 8 - height - 6), button=3)
        entry = centre(page.find(".item-menu [role='menuitem']", "移到回收站"))
        self.assertTrue(inside(entry, toast), (entry, toast))
        program.click(*entry)
        wait_until(lambda: self.account.query("SELECT COUNT(*) FROM todos WHERE deleted_at IS NOT NULL") == [(1,)],
                   what="a to-do moved to the trash in pinlet.db")

    def test_a_dialog_stands_clear_of_the_grip_beside_the_rail(self):
        """A dialog lies on the card alone, so a press on the resize grip beside the rail is never
        a press meant for the dialog."""
        _, page = self.start_seeded(1)
        self.open_settings(page)
        grip, dialog = page.find(".resize-w"), page.find(".settings-dialog")
        self.assertGreaterEqual(dialog["x"], grip["x"] + grip["width"], (grip, dialog))

    def test_a_row_keeps_its_facts_whole_and_a_long_title_to_three_lines(self):
        steps = '[{"id":"%s","title":"带电脑","isDone":false},{"id":"%s","title":"订会议室","isDone":false}]' % (
            "1" * 32, "2" * 32)
        today = datetime.date.today().isoformat()

        def change(db):
            db.execute("UPDATE todos SET title = '开会', remind_at = ?, repeat_rule = 'daily', steps_json = ?"
                       " WHERE sort_order = 0", (f"{today}T23:50:00.000", steps))
            db.execute("UPDATE todos SET title = ? WHERE sort_order = 1", ("很长的标题" * 2_000,))
        _, page = self.start_seeded(2, change)
        facts = page.read("""
            const row = document.querySelector('.todo-item');
            const text = row.querySelector('.todo-meta > span');
            const more = row.querySelector('.summary-more').getBoundingClientRect();
            return {text: text.textContent, cut: text.scrollWidth > text.clientWidth,
                    more: row.querySelector('.summary-more').textContent,
                    moreInside: more.width > 0 && more.right <= row.getBoundingClientRect().right};""")
        self.assertEqual((facts["cut"], facts["more"], facts["moreInside"]), (False, "+1", True), facts)
        self.assertRegex(facts["text"], r"^今天 · 提醒 \d+/\d+ 23:50 · ↻ 每天$")
        title = page.read("""
            const title = document.querySelectorAll('.todo-item')[1].querySelector('.todo-title');
            return {height: title.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(title).lineHeight)};""")
        self.assertLessEqual(title["height"], 3 * title["lineHeight"] + 1)
        page.hover(".todo-title", "很长的标题")  # a cut title offers its tooltip
        tooltip = wait_until(lambda: page.read(
            "const tip = document.querySelector('#page-tooltip:not([hidden])'); return tip && tip.textContent.length"),
            what="the cut title's tooltip")
        self.assertEqual(tooltip, 10_000)

    def test_small_targets_are_whole_and_a_menu_entry_keeps_to_one_line(self):
        def with_steps(db):
            db.execute("UPDATE todos SET steps_json = ? WHERE sort_order = 0",
                       ('[{"id":"%s","title":"带电脑","isDone":false}]' % ("1" * 32),))
        _, page = self.start_seeded(1, with_steps)
        # The grips on the window's own edges lie wholly inside it, where a press reaches them.
        width, height = page.read("return [innerWidth, innerHeight]")
        east, south, corner = page.find(".resize-e"), page.find(".resize-s"), page.find(".resize-se")
        self.assertEqual((east["width"], east["x"] + east["width"]), (6, width), east)
        self.assertEqual((south["height"], south["y"] + south["height"]), (6, height), south)
        self.assertEqual((corner["x"] + corner["width"], corner["y"] + corner["height"]), (width, height), corner)

        page.click(".todo-item .todo-title")
        remove = page.find(".todo-steps button")
        self.assertGreaterEqual(min(remove["width"], remove["height"]), 24, remove)

        page.click("button[aria-label='打开应用菜单']")
        entry = page.find("[role='menuitem']", "快速添加待办")
        self.assertLess(entry["height"], 40, entry)  # one line is 33 px high, two 52

    def test_edit_details_of_the_last_row_shows_them_and_takes_the_focus(self):
        program, page = self.start_seeded(16)
        page.read("document.querySelector('.todo-list').scrollTop = 1e6")
        last = wait_until(lambda: page.read("""
            const rows = [...document.querySelectorAll('.todo-item')];
            const box = rows.at(-1).getBoundingClientRect();
            return rows.length === 16 && box.bottom <= innerHeight ? {x: box.x, y: box.y, bottom: box.bottom} : null;"""),
                          what="the last row in sight")
        program.click(300, round(last["y"] + 12), button=3)
        page.click(".item-menu [role='menuitem']", "编辑详情")
        page.wait_for_focus_in(".todo-details textarea")
        wait_until(lambda: page.read("""
            const details = document.querySelector('.todo-details').getBoundingClientRect();
            const list = document.querySelector('.todo-list').getBoundingClientRect();
            return details.top >= list.top && details.bottom <= list.bottom + 1;"""),
                   what="the details scrolled into the list's view")


if __name__ == "__main__":
    unittest.main()
