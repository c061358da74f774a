"""Moving and resizing the real program's panel by hand under the window manager: every press on
the title bar starts a move and every press on a grip a resize, the second in a row as the first,
a move right after a resize, a quick drag that the window follows the whole way, and a resize by
the corner that stops at the work area's edge."""

import time
import unittest

from tests.desktop.harness import DesktopTest, wait_until, xdotool

# A free panel far from the right edge, so that no move docks it.
FREE_PLACE = dict(width=480, height=680, expandedWidth=480, expandedHeight=680, left=200, top=40, physicalLeft=200,
                  physicalTop=40, isSideDocked=False, isSideDockExpanded=False, isCollapsed=False)
TITLE_BAR = (220, 20)  # an empty stretch between the title and the buttons
SOUTH_GRIP_X, SOUTH_GRIP_FROM_BOTTOM = 250, 3
STEP = 4
# A press that starts nothing moves nothing at all; one that starts late still follows this far.
MIN_FOLLOWED = 20
WORK_AREA_BOTTOM = 770  # tint2's strut along the bottom of the 1280 x 800 screen


class WindowMoves(DesktopTest):
    def setUp(self):
        super().setUp()
        self.become_returning(**FREE_PLACE)
        self.program = self.start()
        self.program.wait_for_panel()

    def drag(self, start, dx, dy):
        """Presses at `start` in the panel and drags by (dx, dy) at a hand's pace; answers how the
        panel's geometry changed. The window manager follows the pointer only once the page has
        asked it to, so the pointer first creeps on until the panel answers; those steps count."""
        before = self.program.geometry()
        xdotool("mousemove", "--window", self.program.window, *start, "mousedown", 1)
        moved = [0, 0]

        step = tuple((d > 0) - (d < 0) for d in (dx, dy))
        step = (step[0] * STEP, step[1] * STEP)

        def creep():
            xdotool("mousemove_relative", "--", *step, "sleep", 0.05)
            moved[0] += step[0]
            moved[1] += step[1]
            return self.program.geometry() != before
        try:
            wait_until(creep, timeout=5, interval=0, what="the window manager to follow the pointer")
            rest = (dx - moved[0], dy - moved[1])
            for _ in range(10):
                xdotool("mousemove_relative", "--", rest[0] // 10, rest[1] // 10, "sleep", 0.03)
        finally:
            xdotool("mouseup", 1)
        return tuple(after - was for after, was in zip(self.settled_geometry(), before))

    def settled_geometry(self):
        """The panel's geometry once it is the same at two reads 0.3 s apart."""
        last = [self.program.geometry()]

        def still():
            time.sleep(0.3)
            now, was = self.program.geometry(), last[0]
            last[0] = now
            return now if now == was else None
        return wait_until(still, what="the panel to hold still")

    def south_grip(self):
        return SOUTH_GRIP_X, self.program.geometry()[3] - SOUTH_GRIP_FROM_BOTTOM

    def assert_followed(self, change, expected):
        """Each part of the geometry changed as dragged, less the steps the pointer took before
        the window manager followed it, and nothing else changed."""
        for part, (got, wanted) in enumerate(zip(change, expected)):
            if wanted:
                self.assertTrue(MIN_FOLLOWED <= got * (1 if wanted > 0 else -1) <= abs(wanted) + STEP,
                                f"geometry part {part} changed by {got}, dragged by {wanted}")
            else:
                self.assertEqual(got, 0, f"geometry part {part} changed by {got}")

    def test_three_moves_by_the_title_bar_in_a_row_each_move_the_panel(self):
        for dx, dy in ((120, 0), (0, 100), (-120, 0)):
            self.assert_followed(self.drag(TITLE_BAR, dx, dy), (dx, dy, 0, 0))

    def test_a_move_right_after_a_resize_and_a_second_resize_take_effect(self):
        self.assert_followed(self.drag(self.south_grip(), 0, -100), (0, 0, 0, -100))
        self.assert_followed(self.drag(TITLE_BAR, 120, 0), (120, 0, 0, 0))
        self.assert_followed(self.drag(self.south_grip(), 0, 80), (0, 0, 0, 80))

    def test_the_corner_grip_grows_the_panel_no_further_than_the_work_area(self):
        x, y, width, height = self.program.geometry()
        change = self.drag((width - 4, height - 4), 40, WORK_AREA_BOTTOM - (y + height) + 60)
        x, y, width, height = self.settled_geometry()
        self.assertGreaterEqual(change[2], MIN_FOLLOWED, change)
        self.assertGreaterEqual(change[3], MIN_FOLLOWED, change)
        self.assertLessEqual(y + height, WORK_AREA_BOTTOM, (x, y, width, height))

    def test_a_quick_drag_of_the_title_bar_moves_the_panel_the_whole_way(self):
        # Pressed and moved on at once, before the page has asked the window manager to follow;
        # kept clear of the work area's edges, where the window manager resists a move.
        before = self.program.geometry()
        xdotool("mousemove", "--window", self.program.window, *TITLE_BAR, "mousedown", 1,
                *(arg for _ in range(4) for arg in ("mousemove_relative", "--", 4, 2, "sleep", 0.02)))
        try:
            time.sleep(0.3)
            for _ in range(10):
                xdotool("mousemove_relative", "--", 10, 1, "sleep", 0.03)
        finally:
            xdotool("mouseup", 1)
        after = self.settled_geometry()
        self.assertEqual(tuple(a - b for a, b in zip(after, before)), (116, 18, 0, 0))


if __name__ == "__main__":
    unittest.main()
