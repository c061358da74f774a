"""Chinese typed through a real input method (fcitx5's pinyin) into the real program, as every
user of the panel types: the keys that end a composition (Enter puts the letters in, Escape drops
them, Space takes the first candidate) submit, add and close nothing; nothing half-composed is
stored; Ctrl+Space, the input method's own key, does nothing outside a text field; and the
candidate list shows beside the caret when the window has moved under it."""

import time

from tests.desktop.engine import EngineTest
from tests.desktop.harness import QUICK_ADD_TITLE, open_quick_add, press, visible_windows, wait_until, window_geometry
from tests.desktop.input_method import InputMethod

COMPOSER = "input[data-focus-home]"
QUICK_ADD_INPUT = ".quick-title-field input"
# Past the store's save delay (420 ms): a change the page was going to store is stored by then.
SAVE_SETTLE_S = 1.5


def compose(input_method, letters):
    """Types Latin letters for the input method and waits until they are being composed."""
    press(*letters)  # one key each
    input_method.wait_for_candidates()


class InputMethodTest(EngineTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.input_method = InputMethod()

    @classmethod
    def tearDownClass(cls):
        cls.input_method.stop()
        super().tearDownClass()

    def start(self, *args, env=None):
        return super().start(*args, env={**self.input_method.env, **(env or {})})

    def start_page(self, *titles):
        """A returning person's panel holding the keyboard, with to-dos due today, and its page."""
        self.become_returning()
        self.account.seed_todos_due_today(*((title, None) for title in titles))
        program = self.start()
        program.wait_for_panel(timeout=60)  # a busy machine starts the program slowly
        page = self.page(program)
        program.focus()
        return page

    def value(self, page, selector):
        return page.read("return document.querySelector(arguments[0]).value", selector)

    def wait_for_value(self, page, selector, value):
        wait_until(lambda: self.value(page, selector) == value, what=f"{selector} to hold {value!r}")

    def compose_and_end(self, page, selector, key, value, letters="kaihui"):
        """Composes `letters` (开会) in the focused field and ends it with `key`; waits for the
        field's `value`."""
        compose(self.input_method, letters)
        press(key)
        self.input_method.wait_for_no_candidates()
        self.wait_for_value(page, selector, value)

    def test_the_composer_adds_only_what_enter_finds_after_the_composition(self):
        page = self.start_page()
        page.wait_for_focus_in(COMPOSER)
        self.compose_and_end(page, COMPOSER, "Return", "kaihui")
        press("ctrl+a", "BackSpace")
        self.compose_and_end(page, COMPOSER, "Escape", "")
        self.compose_and_end(page, COMPOSER, "space", "开会")
        time.sleep(SAVE_SETTLE_S)
        self.assertEqual(self.titles(), [])
        press("Return")
        wait_until(lambda: self.titles() == ["开会"], what="the to-do 开会 in pinlet.db")

    def test_the_quick_add_window_stays_while_composing_and_its_candidates_follow_it(self):
        page = self.start_page()
        window = open_quick_add()
        page.switch("quick-add")
        self.compose_and_end(page, QUICK_ADD_INPUT, "Return", "kaihui")
        press("ctrl+a", "BackSpace")
        self.compose_and_end(page, QUICK_ADD_INPUT, "Escape", "")
        self.assertTrue(visible_windows(QUICK_ADD_TITLE), "Escape that ends a composition keeps the window")
        self.assertEqual(self.titles(), [])

        # 明天 brings its chips: the window grows and centres itself again, the input with it,
        # under a caret that stays where it was in the window.
        before = window_geometry(window)
        self.compose_and_end(page, QUICK_ADD_INPUT, "space", "开会")
        self.compose_and_end(page, QUICK_ADD_INPUT, "space", "开会明天", letters="mingtian")
        grown = wait_until(lambda: (lambda now: now if now[3] != before[3] else None)(window_geometry(window)),
                           what="the window to grow with the chips")
        self.assertNotEqual(grown[1], before[1], "the grown window is centred again")
        compose(self.input_method, "zhong")
        candidates = self.input_method.candidate_window()
        # The list starts at the caret's foot, inside the field; left where the window was before
        # it centred itself again, it would start lower by the window's move.
        field = page.rect(QUICK_ADD_INPUT)
        field_top = grown[1] + field["y"]
        self.assertTrue(field_top < candidates[1] <= field_top + field["height"],
                        f"the candidates {candidates} start within the field's rows {field_top} to "
                        f"{field_top + field['height']}, the window moved from {before} to {grown}")
        press("Escape")
        self.input_method.wait_for_no_candidates()
        press("Return")
        wait_until(lambda: self.titles() == ["开会"], what="the to-do 开会 in pinlet.db")

    def test_a_new_note_is_named_and_written_through_the_input_method(self):
        page = self.start_page()
        page.click("button[aria-label='新增便签']")
        name = "#note-create-input"
        page.wait_for_focus_in(name)
        press("ctrl+a", "BackSpace")  # the name it suggests
        self.compose_and_end(page, name, "Escape", "")
        self.assertTrue(page.rect(".note-create-backdrop"), "Escape that ends a composition keeps the dialog")
        compose(self.input_method, "gouwu")
        press("Return")
        self.input_method.wait_for_no_candidates()
        self.wait_for_value(page, name, "gouwu")
        press("ctrl+a", "BackSpace")
        self.compose_and_end(page, name, "space", "购物", letters="gouwu")
        press("Return")
        # "创建并打开": the new board opens with its text holding the typing.
        page.wait_for_focus_in("[data-note-text]")
        content = lambda: self.account.query("SELECT content FROM categories WHERE title = '购物'")
        compose(self.input_method, "kaihui")
        time.sleep(SAVE_SETTLE_S)
        self.assertEqual(content(), [("",)], "nothing half-composed is stored")
        press("space")
        wait_until(lambda: content() == [("开会",)], what="the note's text in pinlet.db")

    def test_the_details_store_only_what_a_composition_ends_with(self):
        page = self.start_page("交房租")
        page.click(".todo-item .todo-title", "交房租")
        details = ".todo-details textarea"
        page.click(details)
        page.wait_for_focus_in(details)
        notes = lambda: self.account.query("SELECT notes FROM todos")
        compose(self.input_method, "kaihui")
        time.sleep(SAVE_SETTLE_S)
        self.assertEqual(notes(), [("",)], "the letters being composed are not stored")
        press("Escape")
        self.input_method.wait_for_no_candidates()
        time.sleep(SAVE_SETTLE_S)
        self.assertEqual(notes(), [("",)])
        self.compose_and_end(page, details, "space", "开会")
        wait_until(lambda: notes() == [("开会",)], what="the details in pinlet.db")

    def test_ctrl_space_on_a_row_or_a_button_does_nothing(self):
        page = self.start_page("交房租", "买菜")
        page.wait_for_focus_in(COMPOSER)
        press("Tab")  # onto the first row's check box, "标为已完成"
        page.wait_for_focus_in(".todo-item .circle-check")
        press("ctrl+space")
        time.sleep(SAVE_SETTLE_S)
        self.assertEqual(self.account.query("SELECT is_done FROM todos"), [(0,), (0,)])
        press("Down")  # the cursor, and the focus, on to the second row
        wait_until(lambda: page.read("return document.activeElement.closest('.todo-item') !=="
                                     " document.querySelector('.todo-item')"), what="the focus on the second row")
        press("ctrl+space")
        for trigger, popup in (("更换面板主题", ".theme-switcher-popover"), ("打开应用菜单", "[role='menu']")):
            with self.subTest(trigger):
                # Opened and closed again, the popup leaves the focus on its button.
                page.click(f"button[aria-label='{trigger}']")
                page.find(popup)
                press("Escape")
                page.wait_for_focus_in(f"button[aria-label='{trigger}']")
                press("ctrl+space")
                time.sleep(SAVE_SETTLE_S)
                self.assertIsNone(page.rect(popup), f"Ctrl+Space opened {popup}")
        self.assertEqual(self.account.query("SELECT is_done FROM todos"), [(0,), (0,)])
