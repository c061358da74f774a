"""The views' controls as WebKitGTK draws them in the real program. WebKitGTK paints a button,
select or check box that the sheet leaves to the engine in the toolkit's own look (a grey square,
a black arrow), where Chromium draws its own: every control of the views is the sheet's, the
selects carry the sheet's arrow, and the quiet-hours switch is a switch with its small knob."""

import contextlib
import sqlite3
import unittest

from tests.desktop.engine import EngineTest
from tests.desktop.harness import PANEL_SIZE, press, wait_until, xdotool

MENU_TRIGGER = "button[aria-label='打开应用菜单']"

# The shown buttons, selects, check boxes and file inputs that the engine would draw itself.
ENGINE_DRAWN = """
    const drawn = [];
    for (const control of document.querySelectorAll("button, select, input:is([type='checkbox'], [type='file'])")) {
      const box = control.getBoundingClientRect();
      if (!box.width || !box.height) continue;
      const style = getComputedStyle(control);
      const engines = control.type === 'file' ? style.opacity !== '0' : style.appearance !== 'none';
      if (engines) drawn.push(`${control.tagName} ${control.textContent.trim().slice(0, 12)}`);
    }
    return drawn;"""


class Controls(EngineTest):
    def start_with_todo(self):
        self.become_returning()
        self.account.seed_todos_due_today(("写周报", None))
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            db.execute("INSERT INTO tags VALUES (?, '工作', '#E8734A', 0)", ("a" * 32,))
        program = self.start()
        program.wait_for_panel()
        program.focus_composer()
        return program, self.page(program)

    def assert_all_drawn_by_the_sheet(self, page, view):
        with self.subTest(view):
            self.assertEqual(page.read(ENGINE_DRAWN), [])

    def open_from_menu(self, page, entry):
        page.click(MENU_TRIGGER)
        page.click("[role='menuitem']", entry)

    def test_every_control_of_the_views_is_drawn_by_the_sheet(self):
        _, page = self.start_with_todo()
        page.click(".todo-title", button=3)
        page.click(".item-menu [role='menuitem']", "标签")
        page.find(".item-menu input[type='checkbox']")
        self.assert_all_drawn_by_the_sheet(page, "the item menu's tags")
        press("Escape")

        self.open_from_menu(page, "待办模板")
        page.find(".template-form select")
        self.assert_all_drawn_by_the_sheet(page, "the template form")
        press("Escape")

        self.open_from_menu(page, "设置")
        page.click(".settings-tab", "数据")
        page.find(".data-selects select")
        self.assert_all_drawn_by_the_sheet(page, "the settings' data page")
        self.assertIn("gradient", page.style(".data-selects select", "background-image")["background-image"])
        press("Escape")

    def test_the_quiet_hours_switch_is_a_switch_with_a_small_knob(self):
        _, page = self.start_with_todo()
        page.click(".todo-title", button=3)
        page.click(".item-menu [role='menuitem']", "设置提醒")
        page.click(".advanced-reminder-entry button", "打开")
        switch = ".quiet-hours-switch input[type='checkbox']"
        page.find(switch)
        self.assert_all_drawn_by_the_sheet(page, "the advanced reminders")
        knob = page.read("""const knob = getComputedStyle(document.querySelector(arguments[0]), '::after');
                            return [knob.width, knob.height, knob.transform];""", switch)
        self.assertEqual(knob, ["10px", "10px", "none"])

        # The switch lies at the end of the dialog's scrolling body: the wheel brings it up.
        xdotool("mousemove", "--window", page.window(), *page.centre(".advanced-reminder-scroll"),
                "click", "--repeat", 30, "--delay", 30, 5)
        wait_until(lambda: (box := page.rect(".quiet-hours-switch")) and box["y"] + box["height"] < PANEL_SIZE[1],
                   what="the switch scrolled into view")
        page.click(".quiet-hours-switch")
        wait_until(lambda: self.account.settings().get("quietHoursEnabled") is True, what="quiet hours stored on")
        moved = page.read("return getComputedStyle(document.querySelector(arguments[0]), '::after').transform", switch)
        self.assertNotEqual(moved, "none")
        self.assertEqual(page.read("return document.querySelector('.quiet-hours-switch').textContent.trim()"), "已开启")


if __name__ == "__main__":
    unittest.main()
