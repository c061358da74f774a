"""Docking of the real program's panel as a person meets it: a panel left near the right edge
docks there, the docked panel collapses to its strip once the pointer leaves it and opens again
from the strip, a modal view keeps it open, one opened from the keyboard stays open while a line is
typed into it, one hidden to the tray comes back open from the tray icon, a start hidden to the
tray never shows it, and the strip keeps to the edge of the work area and of its monitor as they
change."""

import select
import sqlite3
import subprocess
import time
import unittest

from tests.desktop.harness import (PANEL_TITLE, SCREEN_HEIGHT, SCREEN_WIDTH, DesktopTest, holds, press, show_quick_add,
                                   tray_icon_centre, type_text, visible_windows, wait_until, window_geometry, xdotool)

EXPANDED = (480, 680)
STRIP_WIDTH = 56
# The strip stands 2 px beyond the work area's right edge (the window manager's frame allowance).
STRIP_OVERHANG = 2
DOCKED_LEFT = SCREEN_WIDTH - EXPANDED[0]
TOP = 40
DOCKED = dict(isSideDocked=True, isSideDockExpanded=True, isCollapsed=False)
COLLAPSED = dict(isSideDocked=True, isSideDockExpanded=False, isCollapsed=True)
# Where a docked, expanded panel has its middle, and a place far from it.
ON_PANEL = (DOCKED_LEFT + EXPANDED[0] // 2, TOP + EXPANDED[1] // 2)
AWAY = (200, 400)
# The strip's to-do tab, the first of its rail, from the strip's top-left corner.
STRIP_TODO_TAB = (STRIP_WIDTH // 2, 70)
# Longer than the page's collapse delay and the native watcher's look after the pointer left.
COLLAPSE_WINDOW_S = 2.0
CLOSE_BUTTON = (456, 27)  # the title bar's "×", from the panel's top-left corner


def stored_place(left, **keys):
    return dict(width=EXPANDED[0], height=EXPANDED[1], expandedWidth=EXPANDED[0], expandedHeight=EXPANDED[1],
                left=left, top=TOP, physicalLeft=left, physicalTop=TOP, **keys)


def move_pointer(x, y):
    xdotool("mousemove", x, y)


class Docking(DesktopTest):
    def start_with_pointer_on_panel(self, **settings):
        """A returning person's panel stored as `settings`, started with the pointer resting where
        the docked panel stands, as it does for someone who just used it."""
        self.become_returning(**settings)
        move_pointer(*ON_PANEL)
        program = self.start()
        program.wait_for_panel()
        return program

    def start_as_strip(self):
        """A returning person's panel left collapsed, started with the pointer away from it."""
        self.become_returning(**stored_place(SCREEN_WIDTH - STRIP_WIDTH, **COLLAPSED))
        move_pointer(*AWAY)
        program = self.start()
        program.wait_for_panel()
        self.assertTrue(self.is_strip(program))
        return program

    def is_strip(self, program=None, window=None):
        x, _, width, _ = window_geometry(window or program.window)
        return width <= STRIP_WIDTH + STRIP_OVERHANG and x == SCREEN_WIDTH - STRIP_WIDTH

    def test_a_free_panel_left_near_the_right_edge_docks_there_after_start(self):
        program = self.start_with_pointer_on_panel(**stored_place(DOCKED_LEFT - 40, isSideDocked=False,
                                                                  isSideDockExpanded=False, isCollapsed=False))
        self.assertEqual(program.geometry(), (DOCKED_LEFT, TOP, *EXPANDED))
        wait_until(lambda: self.account.settings().get("isSideDocked") is True, what="the docked mode stored")
        self.assertEqual({k: self.account.settings()[k] for k in DOCKED}, DOCKED)

    def test_the_pointer_leaving_collapses_the_panel_and_a_click_on_the_strip_opens_it(self):
        program = self.start_with_pointer_on_panel(**stored_place(DOCKED_LEFT, **DOCKED))
        self.assertEqual(program.geometry()[2:], EXPANDED)

        move_pointer(*AWAY)
        wait_until(lambda: self.is_strip(program), what="the panel to collapse to the strip")
        wait_until(lambda: self.account.settings().get("isCollapsed") is True, what="the collapsed mode stored")

        # Back on the strip: its to-do tab opens the panel at its stored size.
        program.click(*STRIP_TODO_TAB)
        wait_until(lambda: program.geometry()[2:] == EXPANDED, what="the panel to expand")
        self.assertEqual(program.geometry()[0], DOCKED_LEFT)
        wait_until(lambda: self.account.settings().get("isCollapsed") is False, what="the expanded mode stored")

    def test_a_modal_view_keeps_the_panel_open_when_the_pointer_leaves(self):
        # The first-run guide is a modal view: it shows while onboarding is not completed.
        program = self.start_with_pointer_on_panel(**stored_place(DOCKED_LEFT, **DOCKED, onboardingCompleted=False))
        move_pointer(*AWAY)
        holds(lambda: program.geometry() == (DOCKED_LEFT, TOP, *EXPANDED), COLLAPSE_WINDOW_S, what="the open panel")
        self.assertFalse(self.account.settings().get("isCollapsed"))

    def test_a_panel_opened_from_the_keyboard_stays_open_while_a_line_is_typed(self):
        program = self.start_as_strip()

        press("ctrl+shift+space")
        wait_until(lambda: program.geometry()[2:] == EXPANDED, what="the panel to expand")
        wait_until(program.composer_focused, what="the composer to take the focus")
        type_text("键盘打开")
        holds(lambda: program.geometry()[2:] == EXPANDED, COLLAPSE_WINDOW_S, what="the open panel")
        type_text("的面板")
        press("Return")
        wait_until(lambda: self.titles() == ["键盘打开的面板"], what="the typed line stored")
        self.assertEqual(program.geometry()[2:], EXPANDED)

        # Once the pointer has been over the panel and left, it collapses as ever.
        move_pointer(*ON_PANEL)
        move_pointer(*AWAY)
        wait_until(lambda: self.is_strip(program), what="the panel to collapse after the pointer left")
        wait_until(lambda: self.account.settings().get("isCollapsed") is True, what="the collapsed mode stored")

        # Opened from the keyboard again, it collapses once another window takes the focus.
        press("ctrl+shift+space")
        wait_until(lambda: program.geometry()[2:] == EXPANDED, what="the panel to expand again")
        wait_until(program.composer_focused, what="the composer to take the focus again")
        show_quick_add()
        wait_until(lambda: self.is_strip(program), what="the panel to collapse once it lost the focus")

    def test_a_strip_brought_up_the_moment_it_shows_stays_open_with_the_composer_focused(self):
        def shortcut():
            press("ctrl+shift+space")

        def tray_click():
            xdotool("mousemove", *wait_until(tray_icon_centre, what="the tray icon to dock"), "click", 1)

        for bring_up in (shortcut, tray_click):
            with self.subTest(bring_up.__name__):
                self.new_account()
                self.become_returning(**stored_place(SCREEN_WIDTH - STRIP_WIDTH, **COLLAPSED))
                move_pointer(*AWAY)
                program = self.start()
                program.window = wait_until(lambda: next(iter(visible_windows(PANEL_TITLE)), None), timeout=30,
                                            interval=0.01, what="the panel to show")
                bring_up()
                wait_until(lambda: program.geometry() == (DOCKED_LEFT, TOP, *EXPANDED), what="the panel to expand")
                wait_until(program.composer_focused, what="the composer to take the focus")
                holds(lambda: program.geometry() == (DOCKED_LEFT, TOP, *EXPANDED), COLLAPSE_WINDOW_S,
                      what="the open panel")

    def test_a_panel_hidden_with_its_close_button_comes_back_open_and_focused_from_the_tray(self):
        program = self.start_with_pointer_on_panel(**stored_place(DOCKED_LEFT, **DOCKED))
        program.click(*CLOSE_BUTTON)
        wait_until(lambda: not visible_windows(PANEL_TITLE), what="the panel hidden to the tray")

        x, y = wait_until(tray_icon_centre, what="the tray icon to dock")
        xdotool("mousemove", x, y, "click", 1)
        wait_until(lambda: visible_windows(PANEL_TITLE), what="the panel back from the tray")
        # Open where it was, with the pointer still on the tray icon, until the pointer has been
        # over it and left.
        holds(lambda: program.geometry() == (DOCKED_LEFT, TOP, *EXPANDED), COLLAPSE_WINDOW_S, what="the open panel")
        self.assertTrue(program.is_active())
        wait_until(program.composer_focused, what="the composer to take the focus")
        move_pointer(*ON_PANEL)
        move_pointer(*AWAY)
        wait_until(lambda: self.is_strip(program), what="the panel to collapse after the pointer left")

    def test_the_strip_keeps_to_the_work_areas_edge_as_it_changes(self):
        program = self.start_as_strip()

        # A dock of 100 px at the right edge, as the desktop publishes it.
        published = root_work_area()
        self.addCleanup(set_root_work_area, published)
        set_root_work_area([(x, y, width - 100 if x == 0 else width, height) for x, y, width, height in published])
        wait_until(lambda: program.geometry()[0] == SCREEN_WIDTH - 100 - STRIP_WIDTH, what="the strip at the new edge")
        set_root_work_area(published)
        wait_until(lambda: self.is_strip(program), what="the strip back at the screen's edge")

    def test_the_strip_keeps_to_its_monitors_edge_as_the_monitor_changes(self):
        program = self.start_as_strip()

        # The screen's one monitor shrinks to its left half, as when a resolution changes.
        half = SCREEN_WIDTH // 2
        subprocess.run(["xrandr", "--setmonitor", "half", f"{half}/169x{SCREEN_HEIGHT}/254+0+0", "screen"], check=True,
                       capture_output=True)
        self.addCleanup(subprocess.run, ["xrandr", "--delmonitor", "half"], check=True, capture_output=True)
        wait_until(lambda: program.geometry()[0] == half - STRIP_WIDTH, what="the strip at the edge of the monitor left")
        # Where it now stands is where the next start puts it.
        wait_until(lambda: self.account.settings().get("physicalLeft") == half - STRIP_WIDTH,
                   what="the strip's new place stored")

    def test_a_hidden_autostart_with_a_collapsed_panel_never_maps_it(self):
        self.become_returning(**stored_place(SCREEN_WIDTH - STRIP_WIDTH, **COLLAPSED), startHiddenToTray=True)
        # Every top-level window the window manager maps is announced on the root window.
        with MapWatch() as maps, sqlite3.connect(f"file:{self.account.database_path}?mode=ro", uri=True) as db:
            data_version = lambda: db.execute("PRAGMA data_version").fetchone()[0]
            before = data_version()
            program = self.start("--pinlet-autostart")
            # The page's first save follows its load; it places the strip, still unmapped, right after.
            wait_until(lambda: program.assert_running() or data_version() != before, timeout=30,
                       what="the page's first save")
            wait_until(lambda: any(self.is_strip(window=w) for w in visible_windows(PANEL_TITLE, only_visible=False)),
                       what="the hidden panel placed as the strip")
            self.assertEqual(visible_windows(PANEL_TITLE), [])
            self.assertEqual(maps.count(), 0, "a window was mapped during the hidden start")

            # The watch sees a map when there is one: the show-panel shortcut brings the strip up.
            press("ctrl+shift+space")
            wait_until(maps.count, what="the panel's map to be seen")


def root_work_area():
    """The work area of each desktop as the window manager publishes it: (x, y, width, height)."""
    out = subprocess.run(["xprop", "-root", "-notype", "_NET_WORKAREA"], capture_output=True, text=True,
                         check=True).stdout
    values = [int(v) for v in out.split("=", 1)[1].split(",")]
    return [tuple(values[i:i + 4]) for i in range(0, len(values), 4)]


def set_root_work_area(areas):
    values = ",".join(str(v) for area in areas for v in area)
    subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", values], check=True)


class MapWatch:
    """Counts the MapNotify events of the root window's children while inside."""

    def __enter__(self):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.seen_before = 0
        # xev prints nothing until something happens: a window of the test's own, shown until
        # xev reports its map, shows that it listens (shown again if xev came too late to see
        # it). Override-redirect, so that no frame of the window manager maps after it.
        wait_until(self.sees_a_probe, what="xev to report a window of the test's own")
        self.seen_before = self.count()
        return self

    def sees_a_probe(self):
        probe = subprocess.Popen(["xmessage", "-xrm", "*overrideRedirect: true", "-geometry", "1x1+0+0", "probe"],
                                 stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 1.0
            while not self.count():
                if time.monotonic() > deadline:
                    return False
                time.sleep(0.02)
            return True
        finally:
            probe.kill()
            probe.wait()

    def count(self):
        while select.select([self.process.stdout], [], [], 0)[0]:
            line = self.process.stdout.readline()
            if not line:
                break
            self.lines.append(line)
        return sum(line.startswith("MapNotify") for line in self.lines) - self.seen_before

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


if __name__ == "__main__":
    unittest.main()
