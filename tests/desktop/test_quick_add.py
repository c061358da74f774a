"""The quick-add window of the real program as a person meets it: the global shortcut brings it
up in front, a line typed into it becomes a stored to-do with the day and reminder read out of
the text, it keeps its size and place as its options open, and it shows its whole form in
every state."""

import datetime
import time
import unittest

from tests.desktop.engine import EngineTest
from tests.desktop.harness import (PANEL_TITLE, QUICK_ADD_SHORTCUT, QUICK_ADD_TITLE, SCREEN_WIDTH, WORK_HEIGHT,
                                   DesktopTest, holds, open_quick_add, press, show_quick_add, type_text,
                                   visible_windows, wait_until, xdotool)
from tests.desktop.window_state import window_shown

WIDTH = 460
OPTIONS_HEIGHT = 500
OPTIONS_WITH_CALENDAR_HEIGHT = 670
TABS_TO_FIRST_TAG = 18
# The field's label "要做什么", and the top of the form below the field (whose caret blinks), from
# the window's top-left.
FORM_LABEL = (40, 78)
FORM_TOP = 140
# Longer than a busy web view takes to scroll at the wheel.
WHEEL_SETTLE_S = 1.5


class QuickAdd(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start_returning()

    def test_a_typed_line_becomes_a_to_do_due_tomorrow_with_its_reminder(self):
        open_quick_add()
        type_text("明晚八点半打电话")
        press("Return")
        rows = wait_until(lambda: self.account.query("SELECT title, due_date, remind_at FROM todos WHERE title = '打电话'"),
                          what="the to-do in pinlet.db")
        tomorrow = (datetime.date.today() + datetime.timedelta(days=1)).isoformat()
        [(title, due, remind)] = rows
        self.assertEqual((due, remind[:16]), (f"{tomorrow}T00:00:00", f"{tomorrow}T20:30"))
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to hide")

    def test_a_tag_added_in_the_panel_has_its_button_at_the_next_showing(self):
        open_quick_add()
        press("Escape")
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to hide")
        self.program.add_todo("买菜 #周末")
        wait_until(lambda: self.account.query("SELECT name FROM tags") == [("周末",)], what="the new tag stored")

        open_quick_add()
        type_text("理发")
        # The options toggle, then past "添加" and the sixteen day, reminder, priority and repeat
        # choices to the first tag's button; back to "添加" to add.
        press("Tab", "space")
        press(*["Tab"] * TABS_TO_FIRST_TAG, "space")
        press(*["shift+Tab"] * (TABS_TO_FIRST_TAG - 1), "space")
        tagged = lambda: self.account.query("SELECT t.name FROM todos d JOIN todo_tags l ON l.todo_id = d.id"
                                            " JOIN tags t ON t.id = l.tag_id WHERE d.title = '理发'")
        self.assertEqual(wait_until(tagged, what="the to-do with the tag chosen by its button"), [("周末",)])

    def test_a_window_grown_by_its_last_line_shows_again_at_once_at_its_empty_size_and_centred(self):
        open_quick_add()
        type_text("明晚八点半打电话")  # chips and a preview: the window grows
        press("Return")
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to hide")
        [window] = visible_windows(QUICK_ADD_TITLE, only_visible=False)

        press(QUICK_ADD_SHORTCUT)
        first = wait_until(lambda: window_shown(window), interval=0.001, what="the quick-add window to map")
        holds(lambda: window_shown(window) == first, 1.5, interval=0.005,
              what=f"the window at its first place and size {first}")
        x, y, width, height = first
        self.assertEqual(width, WIDTH)
        self.assertLess(height, 304, "the form is empty again: no chips, no preview")
        self.assertLessEqual(abs(x - (SCREEN_WIDTH - WIDTH) // 2), 2, f"centred across, at {first}")
        self.assertLessEqual(abs(y - (WORK_HEIGHT - height) // 2), 2, f"centred down, at {first}")

    def open_calendar(self):
        # From the empty input: the options toggle, then past the disabled add button to the
        # day choices 今天, 明天, 待安排 and 选择日期, which opens the calendar.
        press("Tab", "space")
        press("Tab", "Tab", "Tab", "Tab", "space")

    def test_with_options_and_calendar_open_the_window_is_460_wide_and_centred(self):
        window = open_quick_add()
        self.open_calendar()
        expected = ((SCREEN_WIDTH - WIDTH) // 2, (WORK_HEIGHT - OPTIONS_WITH_CALENDAR_HEIGHT) // 2,
                    WIDTH, OPTIONS_WITH_CALENDAR_HEIGHT)

        def placed():
            x, y, width, height = self.program.geometry(window)
            return ((width, height) == expected[2:] and abs(x - expected[0]) <= 2
                    and abs(y - expected[1]) <= 2)
        try:
            wait_until(placed, timeout=5, what=f"the window at {expected}")
        except AssertionError:
            self.fail(f"the window stands at {self.program.geometry(window)}, not {expected}")

    def test_escape_closes_the_calendar_then_hides_and_hides_at_once_when_shown_again(self):
        window = open_quick_add()
        self.open_calendar()
        wait_until(lambda: self.program.geometry(window)[3] == OPTIONS_WITH_CALENDAR_HEIGHT, what="the calendar open")
        press("Escape")
        wait_until(lambda: self.program.geometry(window)[3] == OPTIONS_HEIGHT, what="the calendar closed")
        self.assertTrue(visible_windows(QUICK_ADD_TITLE), "the first Escape only closes the calendar")
        press("Escape")
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), timeout=5, what="the second Escape to hide the window")
        for _ in range(2):  # shown again, with no calendar open: one Escape hides it
            open_quick_add()
            press("Escape")
            wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), timeout=5,
                       what="one Escape to hide the window shown again")

    def assert_whole_form_shown(self, window, state, planned_height):
        """The window is at least as high as planned and the wheel over its form scrolls nothing:
        the form shows whole. The pointer rests on the field's label first, so that no hover
        effect changes the pixels read."""
        xdotool("mousemove", "--window", window, *FORM_LABEL)
        wait_until(lambda: self.program.geometry(window)[3] >= planned_height,
                   what=f"the window {state} at least {planned_height} high")
        def form():
            _, _, width, height = self.program.geometry(window)
            return self.program.pixels(window, (0, FORM_TOP, width, height - FORM_TOP))
        shown = [form()]

        def drawn_still():  # sized, centred and painted: the same at two reads apart
            time.sleep(0.3)
            now, shown[0] = shown[0], form()
            return now == shown[0]
        wait_until(drawn_still, what=f"the window {state} drawn")
        xdotool("click", "--repeat", 3, 5)  # the wheel, down
        holds(lambda: form() == shown[0], WHEEL_SETTLE_S, what=f"the form {state} unscrolled")

    def test_every_state_of_the_window_shows_its_whole_form(self):
        window = open_quick_add()
        self.assert_whole_form_shown(window, "empty", 218)
        type_text("明晚八点半打电话")
        self.assert_whole_form_shown(window, "with chips and a preview", 304)
        press("Return")
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to hide")

        window = open_quick_add()  # now with the recent settings
        self.assert_whole_form_shown(window, "with the recent settings", 252)
        type_text("明晚八点半打电话")
        self.assert_whole_form_shown(window, "with chips, a preview and the recent settings", 338)


class QuickAddRightAfterStart(DesktopTest):
    """The shortcut pressed the moment the panel maps, while the quick-add page may still be
    starting: every key typed once the window holds the keyboard reaches its input."""

    def setUp(self):
        super().setUp()
        self.become_returning()
        self.program = self.start()
        wait_until(lambda: visible_windows(PANEL_TITLE), what="the panel to map")

    def test_a_line_typed_at_once_keeps_its_first_words(self):
        show_quick_add()
        type_text("后天 买牛奶")
        press("Return")
        rows = wait_until(lambda: self.account.query("SELECT title, due_date FROM todos"), what="the to-do in pinlet.db")
        after_tomorrow = (datetime.date.today() + datetime.timedelta(days=2)).isoformat()
        self.assertEqual(rows, [("买牛奶", f"{after_tomorrow}T00:00:00")])

    def test_escape_pressed_at_once_hides_the_window(self):
        show_quick_add()
        press("Escape")
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), timeout=5, what="Escape to hide the window")


class QuickAddSize(EngineTest):
    def test_a_window_left_at_another_size_takes_the_size_of_its_form_at_the_next_key(self):
        self.become_returning()
        program = self.start()
        program.wait_for_panel()
        page = self.page(program)
        window = open_quick_add()
        type_text("买菜")
        last = [None]

        def settled():
            now, last[0] = last[0], program.geometry(window)
            time.sleep(0.3)
            return now == last[0]
        wait_until(lambda: program.geometry(window)[3] >= 266 and settled(), what="the window sized for the preview")
        fitted = program.geometry(window)[2:]
        # Whatever left it there: the window stands at another height than its form needs.
        page.switch("quick-add")
        page.read("window.__PINLET_SHELL__.invoke('window.set_size', {width: 460, height: 268}); return true")
        type_text("a")
        wait_until(lambda: program.geometry(window)[2:] == fitted, what=f"the window back at {fitted}")
        holds(lambda: program.geometry(window)[2:] == fitted, 1.0, what=f"the window staying at {fitted}")


if __name__ == "__main__":
    unittest.main()
