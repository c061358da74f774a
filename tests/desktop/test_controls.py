"""The views' controls as WebKitGTK draws them in the real program. WebKitGTK paints a button,
select or check box that the sheet leaves to the engine in the toolkit's own look (a grey square,
a black arrow), where Chromium draws its own; it shows a `title` as the toolkit's black tooltip
window, and an open select as the toolkit's list. Every control of the views is the sheet's, the
tooltips and the selects' lists are the page's, and the quiet-hours switch is a switch with its
small knob."""

import contextlib
import sqlite3
import unittest

from tests.desktop.engine import EngineTest
from tests.desktop.harness import PANEL_SIZE, holds, press, toolkit_popups, wait_until, xdotool

MENU_TRIGGER = "button[aria-label='打开应用菜单']"

# The shown buttons, selects, check boxes and file inputs that the engine would draw itself, and
# every element whose title the toolkit would show.
ENGINE_DRAWN = """
    const drawn = [...document.querySelectorAll('[title]')].map((titled) => `title ${titled.title.slice(0, 12)}`);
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
        page.find(".template-form .list-select-trigger")
        self.assert_all_drawn_by_the_sheet(page, "the template form")
        press("Escape")

        self.open_from_menu(page, "设置")
        page.click(".settings-tab", "数据")
        page.find(".data-selects .list-select-trigger")
        self.assert_all_drawn_by_the_sheet(page, "the settings' data page")
        press("Escape")

    def test_tooltips_are_the_pages_and_the_toolkit_shows_none(self):
        _, page = self.start_with_todo()
        before = toolkit_popups()
        page.hover(MENU_TRIGGER)
        wait_until(lambda: page.rect("#page-tooltip:not([hidden])"), what="the page's tooltip")
        self.assertEqual(page.read("return document.querySelector('#page-tooltip').textContent"), "更多")
        self.assertEqual(page.style("#page-tooltip", "background-color")["background-color"], self.surface_raised(page))
        # The toolkit's tooltip comes half a second after the pointer rests.
        holds(lambda: not toolkit_popups() - before, 1.5, what="no tooltip window of the toolkit")

        # With the menu open, its trigger's tooltip would cover it: none shows.
        page.click(MENU_TRIGGER)
        page.find("[role='menu']")
        page.hover(".theme-switcher-button")  # the pointer comes back to the trigger
        page.hover(MENU_TRIGGER)
        holds(lambda: page.rect("#page-tooltip:not([hidden])") is None, 1.5, what="no tooltip over the open menu")

    def surface_raised(self, page):
        """The theme's raised surface as the engine writes a background colour."""
        return page.read("""const probe = document.body.appendChild(document.createElement('i'));
                            probe.style.background = 'var(--surface-raised)';
                            const colour = getComputedStyle(probe).backgroundColor;
                            probe.remove();
                            return colour;""")

    def test_a_select_opens_the_pages_list_that_takes_keys_and_shows_whole(self):
        _, page = self.start_with_todo()
        self.open_from_menu(page, "设置")
        page.click(".settings-tab", "数据")
        before = toolkit_popups()
        page.click(".auto-backup-card .list-select-trigger")
        page.find(".list-select-options [role='option']")
        self.assertEqual(page.style(".list-select-options", "background-color")["background-color"],
                         self.surface_raised(page))
        holds(lambda: not toolkit_popups() - before, 1.0, what="no list window of the toolkit")
        self.assertEqual(page.focused()["label"], "关闭✓")
        press("Down", "Return")  # "关闭" -> "每天"
        wait_until(lambda: self.account.settings().get("backupSchedule") == "daily", what="the schedule stored")
        self.assertEqual(page.focused()["classes"], ["list-select-trigger"])

        # Escape closes the list and leaves the dialog open. The select lies at the foot of the
        # page's scrolling body.
        page.read("document.querySelector('.import-card .list-select-trigger').scrollIntoView({block: 'center'})")
        page.click(".import-card .list-select-trigger")
        page.find(".list-select-options")
        press("Escape")
        wait_until(lambda: page.rect(".list-select-options") is None, what="the list closed")
        self.assertIsNotNone(page.rect(".settings-dialog"))

        # The feedback form's list opens inside the dialog's scrolling body, and shows whole.
        page.click(".settings-tab", "反馈")
        page.click("#feedback-frequency-trigger")
        page.find("#feedback-frequency-options")
        shown = page.read("""
            return [...document.querySelectorAll('#feedback-frequency-options [role=option]')].map((option) => {
              const box = option.getBoundingClientRect();
              return option.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
            });""")
        self.assertEqual(shown, [True, True, True])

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
