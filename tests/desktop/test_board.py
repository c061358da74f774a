"""The to-do board of the real program: a click on a row's check box stores the to-do done with
its completion time, completing a daily repeating to-do stores its next occurrence, and a
right-click opens the item menu with no keyboard focus ring until a key is pressed."""

import datetime
import unittest

from tests.desktop.harness import DesktopTest, focus_ring_shown, holds, press, wait_until

# The centre of the first row's check box in the 480x680 panel, measured once in the browser
# preview at that size (today scope, nothing above the list but the tabs, period line and composer).
FIRST_CHECK_BOX = (90, 194)
# A right-click on the first row's title opens the item menu at the pointer: its first entry's
# left edge, inside of which a keyboard focus ring is drawn, and a line through that entry.
FIRST_TITLE = (200, 205)
FIRST_MENU_ENTRY = (218, 234)


class Board(DesktopTest):
    def start_with(self, *todos):
        """A returning person's panel whose to-do list holds `todos` (title, repeat rule), due today,
        in that order."""
        self.become_returning()
        self.account.seed_todos_due_today(*todos)
        program = self.start()
        program.wait_for_panel()
        return program

    def stored(self, title, *columns):
        return self.account.query(f"SELECT {', '.join(columns)} FROM todos WHERE title = ? ORDER BY due_date", title)

    def test_a_click_on_the_check_box_stores_the_to_do_done_with_its_completion_time(self):
        program = self.start_with(("pay rent", None), ("call mum", None))
        before = datetime.datetime.now().replace(microsecond=0)
        program.click(*FIRST_CHECK_BOX)
        [(done, completed_at)] = wait_until(
            lambda: [row for row in self.stored("pay rent", "is_done", "completed_at") if row[0] == 1],
            what="the to-do stored as done")
        completed = datetime.datetime.fromisoformat(completed_at)
        self.assertLessEqual(before, completed)
        self.assertLessEqual(completed, datetime.datetime.now())
        self.assertEqual(self.stored("call mum", "is_done", "completed_at"), [(0, None)])

    def test_completing_a_daily_to_do_stores_the_next_occurrence(self):
        program = self.start_with(("water plants", "daily"))
        program.click(*FIRST_CHECK_BOX)
        today = datetime.date.today()
        tomorrow = today + datetime.timedelta(days=1)

        def both_stored():
            found = self.stored("water plants", "id", "is_done", "due_date", "repeat_rule", "repeat_series_id",
                                "repeat_parent_id")
            return found if len(found) == 2 else None
        rows = wait_until(both_stored, what="the next occurrence in pinlet.db")
        (done_id, done, done_due, _, series, _), (_, is_done, due, rule, next_series, parent) = rows
        self.assertEqual((done, done_due), (1, f"{today.isoformat()}T00:00:00"))
        self.assertEqual((is_done, due, rule, parent), (0, f"{tomorrow.isoformat()}T00:00:00", "daily", done_id))
        self.assertEqual(next_series, series)
        self.assertIsNotNone(series)

    def test_a_right_click_opens_the_item_menu_without_a_focus_ring_until_a_key_moves_to_an_entry(self):
        program = self.start_with(("write report", None))
        ring = lambda: focus_ring_shown(program.window, *FIRST_MENU_ENTRY)  # noqa: E731
        probe = (FIRST_MENU_ENTRY[0], FIRST_MENU_ENTRY[1] - 8, 120, 16)
        before = program.pixels(box=probe)
        program.click(*FIRST_TITLE, button=3)
        program.wait_for_redraw(before, box=probe, what="the item menu")
        holds(lambda: not ring(), 1.0, what="the first entry without a focus ring")
        press("Down")
        wait_until(ring, what="the focus ring on the first entry")


if __name__ == "__main__":
    unittest.main()
