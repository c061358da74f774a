"""Docking of the real program's panel by hand, under whatever window manager the test desktop runs
(PINLET_TEST_WM picks another, or none): a panel dropped just short of the right edge or past it
docks there, one dragged past the left or top edge comes back with its rail and title bar on
screen, and the strip it collapses to stands at the edge while the width the person set is kept."""

import time
import unittest

from tests.desktop.harness import SCREEN_WIDTH, DesktopTest, wait_until, xdotool

PANEL = (480, 680)
TOP = 40
DOCKED_LEFT = SCREEN_WIDTH - PANEL[0]
STRIP_WIDTH = 56
# A stretch of the title bar left of its title's text and its buttons.
TITLE_BAR = (100, 20)
STEP = 8
# Longer than the page's settle delay: a hand that holds still before it lets go.
HOLD_S = 0.6


def pointer_position():
    where = dict(line.split("=", 1) for line in xdotool("getmouselocation", "--shell").split())
    return int(where["X"]), int(where["Y"])


def stored_place(left, docked):
    keys = dict(isSideDocked=True, isSideDockExpanded=True, isCollapsed=False) if docked else \
        dict(isSideDocked=False, isSideDockExpanded=False, isCollapsed=False)
    return dict(width=PANEL[0], height=PANEL[1], expandedWidth=PANEL[0], expandedHeight=PANEL[1], left=left, top=TOP,
                physicalLeft=left, physicalTop=TOP, **keys)


class DockMoves(DesktopTest):
    def start_at(self, left, docked=False, pointer=None):
        self.become_returning(**stored_place(left, docked))
        if pointer:
            xdotool("mousemove", *pointer)
        self.program = self.start()
        self.program.wait_for_panel()

    def drag_title_bar_to(self, x, y):
        """Presses on the title bar, creeps until the window manager follows the pointer, goes on to
        the screen point (x, y), holds still there a moment and lets go."""
        before = self.program.geometry()
        xdotool("mousemove", "--window", self.program.window, *TITLE_BAR, "mousedown", 1)
        try:
            step = (STEP if x > before[0] + TITLE_BAR[0] else -STEP, 0)

            def creep():
                xdotool("mousemove_relative", "--", *step, "sleep", 0.05)
                return self.program.geometry() != before
            wait_until(creep, timeout=5, interval=0, what="the window manager to follow the pointer")
            from_x, from_y = pointer_position()
            for n in range(1, 11):
                xdotool("mousemove", from_x + (x - from_x) * n // 10, from_y + (y - from_y) * n // 10, "sleep", 0.03)
            time.sleep(HOLD_S)
        finally:
            xdotool("mouseup", 1)

    def settings(self, *keys):
        stored = self.account.settings()
        return tuple(stored.get(k) for k in keys)

    def wait_docked(self):
        wait_until(lambda: self.program.geometry() == (DOCKED_LEFT, TOP, *PANEL), what="the panel docked at the edge")
        wait_until(lambda: self.settings("isSideDocked", "physicalLeft") == (True, DOCKED_LEFT),
                   what="the docked place stored")

    def test_a_drop_just_short_of_the_right_edge_or_past_it_docks_the_panel(self):
        self.start_at(300)
        # Dropped with the panel's right edge 45 px short of the screen's.
        self.drag_title_bar_to(SCREEN_WIDTH - 45 - PANEL[0] + TITLE_BAR[0], TOP + TITLE_BAR[1])
        self.wait_docked()

        self.drag_title_bar_to(400, TOP + TITLE_BAR[1])
        wait_until(lambda: self.settings("isSideDocked") == (False,), what="the panel free again")
        # Dropped with most of the panel past the right edge; the pointer stops short of the screen's
        # edge, where some window managers tile the window instead.
        self.drag_title_bar_to(SCREEN_WIDTH - 40, TOP + TITLE_BAR[1])
        self.wait_docked()

    def test_a_drag_past_the_left_or_top_edge_keeps_the_rail_and_title_bar_on_screen(self):
        self.start_at(300)
        self.drag_title_bar_to(20, 300)
        wait_until(lambda: self.program.geometry()[0] == 0, what="the panel's rail back on screen")
        wait_until(lambda: self.settings("physicalLeft") == (0,), what="the place on screen stored")

        self.drag_title_bar_to(400, 0)
        wait_until(lambda: self.program.geometry()[1] == 0, what="the panel's title bar back on screen")
        wait_until(lambda: self.settings("physicalTop") == (0,), what="the place on screen stored")

    def test_the_strip_stands_at_the_edge_and_expands_to_the_width_that_was_set(self):
        # Started with the pointer away: the docked panel collapses to the strip by itself.
        self.start_at(DOCKED_LEFT, docked=True, pointer=(200, 400))
        wait_until(lambda: self.settings("isCollapsed") == (True,), what="the collapsed mode stored")
        x, _, width, _ = self.program.geometry()
        self.assertEqual(x, SCREEN_WIDTH - STRIP_WIDTH)
        self.assertLessEqual(width, STRIP_WIDTH + 2)
        self.assertEqual(self.settings("expandedWidth", "physicalLeft"), (PANEL[0], SCREEN_WIDTH - STRIP_WIDTH))

        self.program.click(STRIP_WIDTH // 2, 70)  # the strip's to-do tab
        wait_until(lambda: self.program.geometry()[2:] == PANEL, what="the panel expanded to its width")


if __name__ == "__main__":
    unittest.main()
