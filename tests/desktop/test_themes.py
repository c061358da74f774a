"""The real program painted in each of the eight themes: a screenshot of the panel per theme,
written under build/, with the panel's surface and the active tab's brand colour read back
from the screen, so that each theme shows its own palette; and the panel drawn opaque, never
black, on a desktop without a compositing manager."""

import contextlib
import json
import os
import signal
import sqlite3
import subprocess
import unittest
from datetime import date
from pathlib import Path

from tests.desktop.harness import BUILD, DesktopTest, wait_until

SCREENSHOTS = BUILD / "screenshots" / "themes"
# Each theme's panel surface, brand colour and muted surface, as the stylesheet gives them.
PALETTES = {
    "warm-order": ("#fbfaf7", "#e8734a", "#eeebe2"),
    "paper-companion": ("#f7f4ee", "#8b7355", "#e4dfd3"),
    "modern-warm": ("#fbf6f1", "#e8a07a", "#f0e4d6"),
    "matcha-calm": ("#f6f3ec", "#7a9a6a", "#e4dccb"),
    "honey-apricot": ("#fbf6ee", "#e59a4f", "#f0e4cf"),
    "caramel-latte": ("#f6f1ea", "#a9744f", "#e4d8c8"),
    "rose-mist": ("#faf3f1", "#cf8f91", "#efdedb"),
    "butter-chestnut": ("#fbf7ec", "#d3a23f", "#ede2cb"),
}
RAIL_WIDTH = 56
TITLE_BAR_HEIGHT = 52
# The panel's own ground, left of the list and clear of any toast; the to-do tab above its label;
# the rail's empty column below its tabs, which only the window's own ground can fill.
PANEL_GROUND = (RAIL_WIDTH + 6, 400)
ACTIVE_TAB = (RAIL_WIDTH - 30, TITLE_BAR_HEIGHT + 3)
BELOW_THE_TABS = (4, 500)


def pixel(path, x, y):
    """The colour at (x, y) of a screenshot as #rrggbb."""
    text = subprocess.run(["convert", str(path), "-format", f"%[hex:p{{{x},{y}}}]", "info:"],
                          capture_output=True, text=True, check=True).stdout
    return "#" + text[:6].lower()


def image_size(path):
    text = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True, text=True, check=True).stdout
    return tuple(int(n) for n in text.split())


def ended(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(")")[-1].split()[0] == "Z"
    except OSError:  # gone, or reaped between opening its stat file and reading it
        return True


def stop_compositor():
    """Ends the test desktop's compositing manager; the screen is no longer composited once it
    has gone, since the server drops its selection with the connection."""
    pid = int(os.environ["PINLET_TEST_COMPOSITOR_PID"])
    os.kill(pid, signal.SIGTERM)
    wait_until(lambda: ended(pid), what="the compositing manager to end")


# Compositing managers started here, kept until the display ends them.
restarted_compositors = []


def start_compositor():
    """A compositing manager again for the tests that follow."""
    compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
    restarted_compositors.append(compositor)
    os.environ["PINLET_TEST_COMPOSITOR_PID"] = str(compositor.pid)
    wait_until(compositing, what="the compositing manager to take the screen")


def compositing():
    """Whether a compositing manager runs: xcompmgr names the window that holds its selection."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return '"xcompmgr"' in tree


class ThemeScreenshots(DesktopTest):
    def setUp(self):
        super().setUp()
        first = self.start_panel()
        wait_until(self.account.settings, what="the first save")
        self.stop(first)
        self.account.seed_todos(3, title="整理")
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:  # due today, so that the board lists them
            db.execute("UPDATE todos SET due_date = ?", (date.today().isoformat() + "T00:00:00",))
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)

    def stop(self, program):
        # A clean end, so that the next start shows no notice of an unclean exit over the panel.
        self.assertEqual(program.stop(), 0, program.output.read_text())

    def store_theme(self, theme_id):
        """Stores the theme as the panel's choice, past the first-run guide."""
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            (text,) = db.execute("SELECT json FROM app_settings WHERE id = 1").fetchone()
            settings = dict(json.loads(text), themeId=theme_id, onboardingCompleted=True)
            db.execute("UPDATE app_settings SET json = ? WHERE id = 1", (json.dumps(settings),))

    def shoot(self, theme_id, name):
        """Starts the panel in the theme and keeps its screenshot under build/; ends the program.
        The window may be shown a moment before its page has painted there (the desktop shows
        through it): the shot waits for the theme's ground."""
        self.store_theme(theme_id)
        program = self.start_panel()
        try:
            ground = PALETTES[theme_id][0]
            shot = wait_until(lambda: (shot := program.screenshot(name)) and pixel(shot, *PANEL_GROUND) == ground
                              and shot, what=f"the panel painted in {theme_id}")
            kept = SCREENSHOTS / shot.name
            kept.write_bytes(shot.read_bytes())
        finally:
            self.stop(program)
        return kept

    def test_each_theme_paints_the_panel_in_its_own_palette(self):
        seen = {}
        for theme_id, (surface, brand, _) in PALETTES.items():
            with self.subTest(theme=theme_id):
                shot = self.shoot(theme_id, f"theme-{theme_id}")
                seen[theme_id] = (pixel(shot, *PANEL_GROUND), pixel(shot, *ACTIVE_TAB))
                self.assertEqual(seen[theme_id], (surface, brand))
        self.assertEqual(len(set(seen.values())), len(PALETTES), seen)

    def test_without_a_compositor_the_window_is_drawn_in_the_theme_not_black(self):
        if os.environ.get("PINLET_TEST_COMPOSITOR_PID"):
            stop_compositor()
            self.addCleanup(start_compositor)
        shot = self.shoot("matcha-calm", "opaque-matcha-calm")
        width, height = image_size(shot)
        surface, _, muted = PALETTES["matcha-calm"]
        self.assertEqual(pixel(shot, *PANEL_GROUND), surface)
        # Where a compositor would show the desktop through the window: the theme's own ground.
        self.assertEqual(pixel(shot, *BELOW_THE_TABS), muted)
        for corner in ((width - 1, 0), (width - 1, height - 1), (0, height - 1)):
            self.assertNotEqual(pixel(shot, *corner), "#000000", corner)


if __name__ == "__main__":
    unittest.main()
