"""The page as WebKitGTK runs it inside the real program, where it differs from Chromium: the keys
it reports, the drags it starts, the styles it keeps, the glyphs the installed fonts have, and
where the focus goes as views come and go."""

import contextlib
import datetime
import sqlite3
import subprocess
import unittest

from tests.desktop.engine import EngineTest
from tests.desktop.harness import COMPOSER, holds, press, search_windows, wait_until, window_property

MENU_TRIGGER = "button[aria-label='打开应用菜单']"


class PageInEngine(EngineTest):
    def start_page(self):
        """A returning person's panel, holding the keyboard, and its page."""
        program = self.start_returning()
        page = self.page(program)
        program.focus()
        return page

    def start_with_todo(self, title):
        """A returning person's panel with one to-do due today, and its page."""
        self.become_returning()
        self.account.seed_todos_due_today((title, None))
        program = self.start()
        program.wait_for_panel()
        return self.page(program)

    def open_settings(self, page):
        page.click(MENU_TRIGGER)
        page.click("[role='menu'] button", "设置")
        page.wait_for_focus_in(".settings-dialog")

    def test_shift_tab_keeps_the_focus_in_dialogs_and_menus(self):
        page = self.start_page()
        openers = {
            ".settings-dialog": lambda: self.open_settings(page),
            ".note-create-backdrop": lambda: page.click("button[aria-label='新增便签']"),
            "[role='menu']": lambda: page.click(MENU_TRIGGER),
        }
        for container, open_it in openers.items():
            with self.subTest(container):
                open_it()
                page.wait_for_focus_in(container)
                first = page.focused()
                page.press("shift+Tab")
                wait_until(lambda: page.focused() != first, what="Shift+Tab to move the focus")
                self.assertTrue(page.focus_in(container), page.focused())
                page.press("shift+Tab")
                wait_until(lambda: page.focused() != first, what="the second Shift+Tab")
                self.assertTrue(page.focus_in(container), page.focused())
                page.press("Escape")
                wait_until(lambda: not page.focus_in(container), what=f"{container} to close")

    def test_a_note_tab_is_reordered_by_dragging_it_onto_another(self):
        self.become_returning()
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            db.execute("DELETE FROM categories WHERE kind = 0")
            db.executemany(
                "INSERT INTO categories (id, title, kind, sort_order, content, created_at, updated_at, is_floating,"
                " float_width, float_height, is_float_pinned, is_archived) VALUES (?, ?, 0, ?, '',"
                " '2026-12-01T09:00:00.000', '2026-12-01T09:00:00.000', 0, 320, 360, 0, 0)",
                [(f"{n + 10:032x}", title, n + 1) for n, title in enumerate(["读书", "旅行", "菜谱"])])
        program = self.start()
        program.wait_for_panel()
        page = self.page(program)
        order = lambda: [t for (t,) in self.account.query(
            "SELECT title FROM categories WHERE kind = 0 ORDER BY sort_order")]

        page.drag(".note-tabs button:nth-child(3)", ".note-tabs button:nth-child(1)")  # 菜谱 onto 读书
        wait_until(lambda: order() == ["菜谱", "读书", "旅行"], what="the dragged order in pinlet.db")

    def test_busy_days_of_the_month_grid_are_underlined(self):
        page = self.start_with_todo("交房租")
        page.click(".scope-tabs button", "月")
        page.find(".month-grid .busy")
        drawn = page.style(".month-grid .busy", "text-decoration-line", "text-decoration-color", "color")
        self.assertEqual(drawn["text-decoration-line"], "underline")
        self.assertNotEqual(drawn["text-decoration-color"], drawn["color"], "underlined in the accent colour")

    def test_every_mark_of_the_item_menu_has_a_glyph(self):
        page = self.start_with_todo("交房租")
        page.click(".todo-item", "交房租", button=3)
        text = wait_until(lambda: page.read("const m = document.querySelector('.item-menu'); return m && m.innerText"),
                          what="the item menu")
        missing = [c for c in sorted(set(text)) if not c.isspace() and not has_glyph(c)]
        self.assertEqual(missing, [], f"drawn as empty boxes in: {text!r}")

    def test_the_feedback_picture_picker_shows_only_its_own_button(self):
        page = self.start_page()
        self.open_settings(page)
        page.click(".settings-dialog [role='tab']", "反馈")
        label = page.find(".attachment-add")
        native = page.rect(".attachment-add input[type='file']")
        self.assertTrue(native is None or native["width"] <= 1 and native["height"] <= 1,
                        f"the engine's file button shows at {native} in the label {label}")

    def test_search_waits_while_the_first_run_guide_shows(self):
        program = self.start()
        program.wait_for_panel()
        page = self.page(program)
        program.focus()
        page.wait_for_focus_in(".onboarding-card")
        page.press("ctrl+k")
        page.press("Tab")  # a key after it: the search would have opened by the time this lands
        wait_until(lambda: (page.focused() or {}).get("label") == "跳过使用引导", what="Tab to move inside the guide")
        self.assertIsNone(page.rect(".search-drawer"))

    def test_a_rename_ended_by_key_leaves_the_focus_on_its_row(self):
        page = self.start_with_todo("交房租")
        for key in ("Escape", "Return"):
            with self.subTest(key):
                page.click(".todo-item .todo-title", "交房租", button=3)
                page.click(".item-menu button", "编辑标题")
                page.wait_for_focus_in(".title-editor")
                page.press(key)
                wait_until(lambda: "todo-item" in (page.focused() or {}).get("classes", []),
                           what=f"the row focused after {key}")

    def engine_menus(self, program):
        """The pop-up menus the program has mapped (the web view's tooltips are windows too)."""
        return {window for window in search_windows("--onlyvisible", "--pid", str(program.process.pid))
                if "POPUP_MENU" in window_property(window, "_NET_WM_WINDOW_TYPE")}

    def test_no_engine_menu_shows_but_a_text_field_keeps_its_editing_actions(self):
        page = self.start_page()
        program = page.program
        places = {
            "the title bar": lambda: page.click(".title-copy", button=3),
            "the list below the rows": lambda: program.click(300, 640, button=3),
            "the rail's empty column": lambda: program.click(28, 640, button=3),
            "a rail tab by Shift+F10": lambda: (page.read("document.querySelector('.category-tab').focus()"),
                                                page.press("shift+F10")),
        }
        for place, right_click in places.items():
            with self.subTest(place):
                right_click()
                holds(lambda: not self.engine_menus(program), 1.0, what=f"no menu at {place}")
                page.press("Escape")

        # A text field keeps a menu: its editing actions alone, in Chinese (seen on the screenshot).
        program.click(*COMPOSER, button=3)
        menu = wait_until(lambda: self.engine_menus(program), what="the field's editing menu")
        program.screenshot("editing-menu")  # the menu lies over the panel
        self.assertLess(program.geometry(next(iter(menu)))[3], 200, "five actions at most, no input method or emoji entries")
        press("Escape")
        wait_until(lambda: not self.engine_menus(program), what="the editing menu to close")

    def test_a_dialog_lies_centred_on_the_card_and_the_rail_tabs_dim_with_it(self):
        page = self.start_page()
        program = page.program
        self.open_settings(page)
        card, dialog = page.rect(".panel"), page.find(".settings-dialog")
        self.assertGreaterEqual(dialog["x"], card["x"])
        self.assertLessEqual(dialog["x"] + dialog["width"], card["x"] + card["width"])
        self.assertAlmostEqual(dialog["x"] + dialog["width"] / 2, card["x"] + card["width"] / 2, delta=1)
        self.assertAlmostEqual(dialog["y"] + dialog["height"] / 2, card["y"] + card["height"] / 2, delta=1)
        program.screenshot("settings-over-the-card")

        tab = page.centre(".todo-tab-wrap .category-tab")
        probe = (tab[0] - 4, tab[1] + 8, 8, 2)  # the tab's ground below its label
        dimmed = program.pixels(box=probe)
        page.press("Escape")
        program.wait_for_redraw(dimmed, box=probe, what="the tab to brighten once the dialog has gone")
        self.assertLess(sum(dimmed), sum(program.pixels(box=probe)) * 0.9, "the tab darkened behind the dialog")

    def test_the_reminder_badge_pulses_while_the_panel_is_seen_and_then_nothing_animates(self):
        self.become_returning()
        self.account.seed_todos_due_today(("交房租", None))
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            db.execute("UPDATE todos SET remind_at = due_date, reminder_fired = 1")  # fired, not yet handled
        program = self.start()
        program.wait_for_panel()
        page = self.page(program)
        pulses = "return document.getAnimations().filter((a) => a.animationName === 'reminder-badge-pulse').length"
        wait_until(lambda: page.read("return document.querySelector('.rail-reminder-badge')?.textContent") == "1",
                   what="the badge")
        self.assertEqual(page.read(pulses), 0, "shown without the focus, the panel owes its pulse")
        program.focus()
        wait_until(lambda: page.read(pulses) == 1, what="the badge to pulse once the panel has the focus")
        wait_until(lambda: page.read("return document.getAnimations().length") == 0, timeout=20,
                   what="every animation to end")


def has_glyph(character):
    """Whether an installed font draws the character (fontconfig, as the web view picks fonts)."""
    fonts = subprocess.run(["fc-list", f":charset={ord(character):x}", "family"], capture_output=True, text=True)
    return bool(fonts.stdout.strip())



if __name__ == "__main__":
    unittest.main()
