"""The real program painted in each of the eight themes: a screenshot of the panel per theme,
written under build/, with the panel's surface and the active tab's brand colour read back
from the screen, so that each theme shows its own palette."""

import json
import sqlite3
import subprocess
import unittest

from tests.desktop.harness import BUILD, DesktopTest, wait_until

SCREENSHOTS = BUILD / "screenshots" / "themes"
# Each theme's panel surface and brand colour, as the stylesheet gives them.
PALETTES = {
    "warm-order": ("#fbfaf7", "#e8734a"),
    "paper-companion": ("#f7f4ee", "#8b7355"),
    "modern-warm": ("#fbf6f1", "#e8a07a"),
    "matcha-calm": ("#f6f3ec", "#7a9a6a"),
    "honey-apricot": ("#fbf6ee", "#e59a4f"),
    "caramel-latte": ("#f6f1ea", "#a9744f"),
    "rose-mist": ("#faf3f1", "#cf8f91"),
    "butter-chestnut": ("#fbf7ec", "#d3a23f"),
}
RAIL_WIDTH = 56
TITLE_BAR_HEIGHT = 52


def pixel(path, x, y):
    """The colour at (x, y) of a screenshot as #rrggbb."""
    text = subprocess.run(["convert", str(path), "-format", f"%[hex:p{{{x},{y}}}]", "info:"],
                          capture_output=True, text=True, check=True).stdout
    return "#" + text[:6].lower()


class ThemeScreenshots(DesktopTest):
    def store_theme(self, theme_id):
        """Stores the theme as the panel's choice, past the first-run guide."""
        with sqlite3.connect(self.account.database_path) as db:
            (text,) = db.execute("SELECT json FROM app_settings WHERE id = 1").fetchone()
            settings = dict(json.loads(text), themeId=theme_id, onboardingCompleted=True)
            db.execute("UPDATE app_settings SET json = ? WHERE id = 1", (json.dumps(settings),))

    def test_each_theme_paints_the_panel_in_its_own_palette(self):
        first = self.start_panel()
        wait_until(self.account.settings, what="the first save")
        first.kill()
        self.account.seed_todos(3, title="整理")
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)
        seen = {}
        for theme_id, (surface, brand) in PALETTES.items():
            with self.subTest(theme=theme_id):
                self.store_theme(theme_id)
                program = self.start_panel()
                x, y, width, height = program.geometry()
                shot = program.screenshot(f"theme-{theme_id}")
                kept = SCREENSHOTS / shot.name
                kept.write_bytes(shot.read_bytes())
                # The panel's own ground, left of the list and below its rows; the to-do tab
                # above its label.
                drawn = (pixel(kept, RAIL_WIDTH + 6, height - 8), pixel(kept, RAIL_WIDTH - 30, TITLE_BAR_HEIGHT + 3))
                self.assertEqual(drawn, (surface, brand))
                seen[theme_id] = drawn
                program.kill()
        self.assertEqual(len(set(seen.values())), len(PALETTES), seen)


if __name__ == "__main__":
    unittest.main()
