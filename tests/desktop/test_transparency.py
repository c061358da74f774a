"""The transparent parts of the real program's panel over a session, read from the window's own
ARGB pixels (no compositor takes part): the column beside the side rail's tabs and the corners
outside the rounded card hold what a freshly started panel draws there, after the first-run
guide, typing and adds, and a dialog opened and closed."""

import os
import unittest

from tests.desktop.harness import (PANEL_TITLE, DesktopTest, press, screen, visible_windows, wait_until, window_geometry,
                                   window_property)

# Boxes (x, y, width, height) of the panel at its default size where the stylesheet draws little
# or nothing: the rail's column below its tabs and above them, and the card's outer corners.
TRANSPARENT_PARTS = {
    "the rail column below the tabs": (0, 240, 48, 420),
    "the rail column above the tabs": (0, 0, 48, 40),
    "the card's top-right corner": (472, 0, 8, 8),
    "the card's bottom-right corner": (472, 672, 8, 8),
    "the card's bottom-left corner": (56, 672, 8, 8),
}
# A plain stretch of the card below the list, which a modal view's backdrop tints while it shows.
CARD_PLAIN = (300, 560, 40, 20)
# Rounding in the painting of a shadow, never a layer drawn over another.
ALPHA_TOLERANCE = 2


def card_plain(program):
    x, y, _, _ = window_geometry(program.window)
    return screen.rgb(x + CARD_PLAIN[0], y + CARD_PLAIN[1], *CARD_PLAIN[2:])


@unittest.skipIf(os.environ.get("PINLET_TEST_COMPOSITOR") == "0", "an opaque window has no transparent parts")
class Transparency(DesktopTest):
    def transparent_parts(self, program):
        return {name: screen.alpha(program.window, *box) for name, box in TRANSPARENT_PARTS.items()}

    def test_the_transparent_parts_hold_what_a_fresh_panel_draws_through_a_session(self):
        self.become_returning()
        fresh_program = self.start_panel()
        plain = wait_until(lambda: card_plain(fresh_program) if screen.alpha(fresh_program.window, *CARD_PLAIN[:2], 1, 1)
                           == b"\xff" else None, what="the panel painted")
        fresh = self.transparent_parts(fresh_program)
        self.new_account()

        def parts_once_plain(moment):
            """The transparent parts once the card shows no modal view; each checked against the fresh ones."""
            wait_until(lambda: card_plain(program) == plain, what=f"the card drawn plain {moment}")
            for name, alpha in self.transparent_parts(program).items():
                worst = max(abs(a - b) for a, b in zip(alpha, fresh[name]))
                self.assertLessEqual(worst, ALPHA_TOLERANCE, f"{name} {moment}: alpha off by up to {worst}")

        def through_modal_view(open_it, moment):
            open_it()
            wait_until(lambda: card_plain(program) != plain, what=f"the modal view {moment} to show")
            press("Escape")
            parts_once_plain(f"after {moment}")

        program = self.start_panel()  # the first-run guide shows
        program.focus()
        through_modal_view(lambda: None, "the first-run guide")
        for n in range(3):
            program.add_todo(f"透明测试 {n + 1}")
        wait_until(lambda: len(self.titles()) == 3, what="the three to-dos stored")
        parts_once_plain("after typing and adds")
        # "设置", the menu's last item but one.
        through_modal_view(lambda: (program.open_menu(), press("End", "Up", "Return")), "the settings dialog")

    def test_the_panel_is_first_seen_with_its_frame_drawn(self):
        # A web view draws nothing while its window is unmapped: the window maps transparent (the
        # window manager's opacity hint at 0) and is seen once its page has drawn.
        self.become_returning()
        program = self.start()
        window = wait_until(lambda: next(iter(visible_windows(PANEL_TITLE)), None), timeout=60, interval=0.01,
                            what="the panel's window mapped")
        wait_until(lambda: not window_property(window, "_NET_WM_WINDOW_OPACITY"), timeout=30, interval=0.005,
                   what="the panel seen")
        self.assertEqual(screen.alpha(window, *CARD_PLAIN[:2], 1, 1), b"\xff", "seen before its card was drawn")
        program.wait_for_panel()


if __name__ == "__main__":
    unittest.main()
