"""The panel worked by keyboard alone in the real program, where WebKitGTK decides the keys and
the focus: the global shortcut while a modal view shows, the side rail's tabs, where the focus goes
as rows, forms and views go away, the list cursor, the theme popover, the settings dialog's tab
order, the day grids; and a global shortcut that another program holds."""

import ctypes
import datetime
import time
import unittest

from tests.desktop.engine import EngineTest
from tests.desktop.harness import press, type_text, wait_until

MENU_TRIGGER = "button[aria-label='打开应用菜单']"
COMPOSER = "input[data-focus-home]"
# Long enough for the page to have handled a key it was going to act on.
KEY_SETTLE_S = 1.5


def row_id(n):
    """The id of the n-th to-do that seed_todos_due_today stored."""
    return f"{n:032x}"


class KeyHolder:
    """A second X client that grabs Ctrl+Shift+<key> on the root window first, as another program
    that holds a global shortcut does; the grab ends with its connection."""

    SHIFT, CONTROL, GRAB_ASYNC = 1, 4, 1

    def __init__(self, key):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_int]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise AssertionError("no connection to the X server")
        keycode = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(key.encode()))
        self.x.XGrabKey(self.display, keycode, self.SHIFT | self.CONTROL, self.x.XDefaultRootWindow(self.display),
                        False, self.GRAB_ASYNC, self.GRAB_ASYNC)
        self.x.XSync(self.display, False)

    def release(self):
        self.x.XCloseDisplay(self.display)


class Keyboard(EngineTest):
    def start_page(self):
        """A returning person's panel, holding the keyboard, and its page."""
        program = self.start_returning()
        page = self.page(program)
        program.focus()
        return page

    def start_with_todos(self, *titles):
        """A returning person's panel holding the keyboard, with to-dos due today, and its page."""
        self.become_returning()
        self.account.seed_todos_due_today(*((title, None) for title in titles))
        program = self.start()
        program.wait_for_panel()
        page = self.page(program)
        program.focus()
        page.find(".todo-item")
        return page

    def focused_row(self, page):
        return page.read("const row = document.activeElement && document.activeElement.closest('.todo-item');"
                         " return row ? row.dataset.todoId : null")

    def cursor_row(self, page):
        return page.read("const row = document.querySelector('.todo-item.keyboard-selected');"
                         " return row ? row.dataset.todoId : null")

    def wait_for_row_focus(self, page, n, what):
        wait_until(lambda: self.focused_row(page) == row_id(n), what=what)

    def enter_list(self, page):
        """From the composer, which has the focus at the start, Tab into the first row."""
        page.wait_for_focus_in(COMPOSER)
        page.press("Tab")
        self.wait_for_row_focus(page, 0, "Tab to reach the first row")

    def open_row_menu(self, page, n):
        """Into the list and down to the n-th row, its menu opened with Shift+F10."""
        self.enter_list(page)
        if n:
            page.press(*["Down"] * n)
        self.wait_for_row_focus(page, n, f"the cursor's focus on row {n}")
        page.press("shift+F10")
        page.wait_for_focus_in(".item-menu")

    def open_menu_page(self, page, entry):
        """From the item menu's first entry, down to `entry` (a sub-page) and into it."""
        for _ in range(12):
            if (page.focused() or {}).get("label", "").startswith(entry):
                break
            page.press("Down")
            time.sleep(0.1)
        page.press("Right")
        page.find(".item-menu .menu-back", entry)

    def test_the_show_panel_shortcut_leaves_the_focus_in_the_first_run_guide(self):
        program = self.start()
        program.wait_for_panel()
        page = self.page(program)
        program.focus()
        page.wait_for_focus_in(".onboarding-card")
        press("ctrl+shift+space")
        time.sleep(KEY_SETTLE_S)
        type_text("abc")
        press("Tab")
        time.sleep(KEY_SETTLE_S)
        self.assertTrue(page.focus_in(".onboarding-card"), page.focused())
        self.assertEqual(page.read("return document.querySelector(arguments[0]).value", COMPOSER), "")

    def test_a_rail_tab_takes_the_keys_of_its_menu(self):
        page = self.start_page()
        tab = ".note-tabs button.category-tab"
        page.click(tab)
        page.wait_for_focus_in(tab)
        for key in ("shift+F10", "Menu"):
            with self.subTest(key):
                page.press(key)
                page.wait_for_focus_in(".category-context")
                self.assertEqual(page.read("return document.querySelectorAll('.category-context').length"), 1)
                page.press("Escape")
                page.wait_for_focus_in(tab)
        page.press("F2")
        page.wait_for_focus_in(".note-rename-backdrop")
        page.press("Escape")
        page.wait_for_focus_in(tab)

        # A second note, so that one is archived by its menu and the other deleted by its key;
        # the focus goes on to the tab shown in each one's place.
        page.click("button.rail-add")
        page.wait_for_focus_in(".note-create-backdrop")
        page.press("Return")
        notes = lambda: self.account.query("SELECT title, is_archived FROM categories WHERE kind = 0 ORDER BY title")
        wait_until(lambda: len(notes()) == 2, what="the new note in pinlet.db")
        page.click(f"{tab}.active")
        page.wait_for_focus_in(f"{tab}.active")
        page.press("Menu")
        page.wait_for_focus_in(".category-context")
        page.press("Down", "Return")  # past 重命名 to 归档到抽屉
        wait_until(lambda: sum(archived for _, archived in notes()) == 1, what="a note archived in pinlet.db")
        page.wait_for_focus_in(".category-tab.active")

        page.click(tab)
        page.wait_for_focus_in(tab)
        page.press("Delete")
        page.wait_for_focus_in(".confirm-dialog footer .primary")  # "确定" holds the focus
        page.press("Return")
        wait_until(lambda: [archived for _, archived in notes()] == [1], what="the other note deleted from pinlet.db")
        page.wait_for_focus_in(".category-tab.active")

    def test_finishing_the_first_run_guide_puts_the_focus_in_the_composer(self):
        for keys in (["Escape"], ["Return", "Return", "Return"]):
            with self.subTest(keys):
                self.new_account()
                program = self.start()
                program.wait_for_panel()
                page = self.page(program)
                program.focus()
                page.wait_for_focus_in(".onboarding-card")
                for key in keys:
                    page.press(key)
                    time.sleep(0.3)
                page.wait_for_focus_in(COMPOSER)

    def test_a_day_chosen_in_the_item_menu_leaves_the_focus_on_the_row_now_in_its_place(self):
        page = self.start_with_todos("交房租", "买菜")
        self.open_row_menu(page, 0)
        self.open_menu_page(page, "安排日期")
        page.press("Down", "Down")  # past the back button and 今天, to 明天
        wait_until(lambda: (page.focused() or {}).get("label", "").startswith("明天"), what="明天 focused")
        page.press("Return")
        tomorrow = (datetime.date.today() + datetime.timedelta(days=1)).isoformat()
        wait_until(lambda: self.account.query("SELECT due_date FROM todos WHERE title = '交房租'")
                   == [(f"{tomorrow}T00:00:00",)], what="the to-do moved to tomorrow in pinlet.db")
        self.wait_for_row_focus(page, 1, "the focus on the row now first")
        self.assertEqual(self.cursor_row(page), row_id(1))

    def test_a_tag_made_with_enter_in_the_item_menu_keeps_the_focus_in_the_menu(self):
        page = self.start_with_todos("交房租")
        self.open_row_menu(page, 0)
        self.open_menu_page(page, "标签")
        page.press("Down", "Return")  # 新建标签
        page.wait_for_focus_in(".item-menu form")
        type_text("家里")
        page.press("Return")
        wait_until(lambda: self.account.query("SELECT name FROM tags") == [("家里",)], what="the tag in pinlet.db")
        page.wait_for_focus_in(".item-menu")
        page.press("Escape")
        self.wait_for_row_focus(page, 0, "the focus back on the row")

    def test_completing_the_last_open_row_with_space_puts_the_focus_in_the_composer(self):
        page = self.start_with_todos("交房租")
        self.enter_list(page)  # onto its check box
        page.press("space")
        wait_until(lambda: self.account.query("SELECT is_done FROM todos") == [(1,)], what="the to-do done in pinlet.db")
        page.wait_for_focus_in(COMPOSER)

    def test_trashing_the_last_open_row_with_delete_leaves_its_undo_a_ctrl_z_away(self):
        page = self.start_with_todos("交房租")
        self.enter_list(page)
        page.press("Delete")
        trashed = lambda: self.account.query("SELECT deleted_at IS NOT NULL FROM todos")
        wait_until(lambda: trashed() == [(1,)], what="the to-do in the trash in pinlet.db")
        page.wait_for_focus_in(COMPOSER)
        page.press("ctrl+z")
        wait_until(lambda: trashed() == [(0,)], what="the undo in pinlet.db")

    def test_a_search_result_takes_the_cursor_and_the_focus_to_its_row(self):
        page = self.start_with_todos("交房租", "买菜", "洗车")
        page.press("ctrl+k")
        page.wait_for_focus_in(".search-drawer")
        type_text("洗车")
        page.click(".search-card", "洗车")
        self.wait_for_row_focus(page, 2, "the focus on the revealed row")
        self.assertEqual(self.cursor_row(page), row_id(2))

    def test_the_cursor_follows_the_focus_and_keys_act_only_on_the_focused_row(self):
        page = self.start_with_todos("交房租", "买菜", "洗车")
        self.enter_list(page)
        page.press("Tab", "Tab")  # its "···", then the second row's check box
        wait_until(lambda: self.focused_row(page) == row_id(1), what="the focus in the second row")
        page.press("Down")
        self.wait_for_row_focus(page, 2, "Down to go on from the focused row")

        page.click(".scope-tabs button", "本月")
        page.wait_for_focus_in(".scope-tabs")
        page.press("Delete")
        time.sleep(KEY_SETTLE_S)
        self.assertEqual(self.account.query("SELECT count(*) FROM todos WHERE deleted_at IS NOT NULL"), [(0,)])

    def test_tab_out_of_the_theme_popover_closes_it_and_escape_closes_it(self):
        page = self.start_page()
        trigger = "button[aria-label='更换面板主题']"
        popover = ".theme-switcher-popover"
        page.click(trigger)
        page.wait_for_focus_in(popover)
        page.press("Tab")
        wait_until(lambda: page.rect(popover) is None, what="Tab out to close the popover")
        self.assertFalse(page.focus_in(".theme-switcher"), page.focused())

        page.click(trigger)
        page.wait_for_focus_in(popover)
        page.press("shift+Tab", "shift+Tab")  # the close button, then the trigger
        page.wait_for_focus_in(trigger)
        page.press("Escape")
        wait_until(lambda: page.rect(popover) is None, what="Escape on the trigger to close the popover")

    def test_tab_goes_from_the_settings_page_tab_into_its_page(self):
        page = self.start_page()
        page.click(MENU_TRIGGER)
        page.click("[role='menu'] button", "设置")
        page.wait_for_focus_in(".settings-tab[aria-selected='true']")
        page.press("Tab")
        page.wait_for_focus_in(".settings-panel")

    def test_the_arrows_walk_the_day_grid_of_the_item_menu(self):
        page = self.start_with_todos("交房租")
        today = datetime.date.today()
        page.click(".todo-item", "交房租", button=3)
        page.click(".item-menu button", "安排日期")
        page.click(f".item-menu .product-calendar .month-grid button[aria-label='{today.isoformat()}']")
        page.wait_for_focus_in(".product-calendar .month-grid")
        page.press("Right", "Right", "Down", "Left", "Up", "Down")
        target = (today + datetime.timedelta(days=8)).isoformat()
        wait_until(lambda: (page.focused() or {}).get("label") == target, what=f"the focus on {target}")
        page.press("Return")
        page.click(".item-menu button.primary", "确定安排")
        wait_until(lambda: self.account.query("SELECT due_date FROM todos") == [(f"{target}T00:00:00",)],
                   what="the chosen day in pinlet.db")


class HeldShortcut(EngineTest):
    def test_a_shortcut_another_program_holds_is_told_in_the_panel_and_logged(self):
        self.become_returning()
        holder = KeyHolder("space")
        self.addCleanup(holder.release)
        program = self.start()
        page = self.page(program)  # before the panel shows: the notice stays a few seconds only
        told = wait_until(lambda: page.read("const n = document.querySelector('.notice-toast');"
                                            " return n && n.innerText"), what="the panel's notice")
        self.assertIn("快捷键不可用", told)
        self.assertIn("Ctrl + Shift + Space", told)
        logged = [line["context"] for line in self.account.log() if line["event"] == "app.shortcut_unavailable"]
        self.assertEqual([entry["shortcut"] for entry in logged], ["Ctrl + Shift + Space"])


if __name__ == "__main__":
    unittest.main()
