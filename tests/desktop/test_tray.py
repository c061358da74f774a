"""The tray icon as a person meets it in the tray host the test desktop runs (PINLET_TEST_TRAY,
tint2 by default; scripts/desktop-tests runs this file again under each other host): shown at the
host's icon size, its left click bringing the hidden panel back, its menu's 退出 quitting, and a
host killed and started again never ending the program, whose icon comes back."""

import os
import re
import signal
import subprocess
import time
import unittest

from tests.desktop.harness import (PANEL_TITLE, ROOT, DesktopTest, press, screen, search_windows, tray_icon_box,
                                   tray_menu, visible_windows, wait_until, window_geometry, xdotool)

HOST = os.environ.get("PINLET_TEST_TRAY", "tint2")
# The size GTK's own status icon takes in each XEmbed host, as these hosts are set up.
XEMBED_ICON_SIDE = {"tint2": 22, "xfce4-panel-xembed": 22, "trayer": 28}
WATCHER = "org.kde.StatusNotifierWatcher"


def gdbus_call(destination, path, method, *args):
    return subprocess.run(["gdbus", "call", "--session", "-d", destination, "-o", path, "-m", method, "--",
                           *map(str, args)],
                          capture_output=True, text=True, timeout=15).stdout


def registered_items():
    """The bus names of the items the host's watcher holds."""
    answer = gdbus_call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get", WATCHER,
                        "RegisteredStatusNotifierItems")
    return re.findall(r"'([^']+)'", answer)


class XEmbedTray:
    """A host that docks the icon's own window."""

    def wait_shown(self):
        x, y, width, height = wait_until(tray_icon_box, what="the tray icon to dock")
        side = XEMBED_ICON_SIDE[HOST]
        wait_until(lambda: tray_icon_box()[2:] == (side, side), what=f"the icon at {side}x{side}, not {width}x{height}")
        box = x, y, _, _ = tray_icon_box()
        # The picture's rounded corner shows the tray's own ground, as the row above the icon does.
        wait_until(lambda: all(abs(a - b) <= 8 for a, b in zip(screen.rgb(x, y, 1, 1), screen.rgb(x, y - 1, 1, 1))),
                   what="the tray's ground in the icon's corner")
        return box

    def click(self):
        x, y, width, height = self.wait_shown()
        xdotool("mousemove", x + width // 2, y + height // 2, "click", 1)

    def quit(self):
        x, y, width, height = self.wait_shown()
        xdotool("mousemove", x + width // 2, y + height // 2, "click", 3)
        wait_until(tray_menu, what="the tray menu to show")
        press("Up", "Return")  # from no selection, Up picks the menu's last item, "退出"


class WatcherTray:
    """The tests' own watcher alone on the bus: the host's part played over the bus."""

    def wait_shown(self):
        return wait_until(registered_items, what="the icon to register with the watcher")[0]

    def click(self):
        gdbus_call(self.wait_shown(), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", 0, 0)

    def quit(self):
        item = self.wait_shown()
        layout = gdbus_call(item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", 0, -1, "[]")
        (quit_id,) = re.findall(r"\((\d+), \{[^}]*'label': <'退出'>", layout)
        gdbus_call(item, "/MenuBar", "com.canonical.dbusmenu.Event", quit_id, "clicked", "<0>", 0)


class PanelItemTray:
    """xfce4-panel drawing the icon's item in its systray plugin, at the panel's left end: the
    plugin's window grows by the icon's width once the item shows."""

    def plugin(self):
        found = [window_geometry(w) for w in search_windows("--onlyvisible", "--classname", "wrapper-2.0")]
        return next((g for g in found if g[1] >= 760), None)

    def wait_shown(self):
        # The item's picture is the program's icon, not the panel's plain ground.
        def drawn():
            box = self.plugin()
            if not box or box[2] < 22:
                return None
            x, y, width, height = box
            pixels = screen.rgb(x, y, width, height)
            return box if len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3))) > 8 else None
        return wait_until(drawn, what="the panel to show the icon's item")

    def click(self, button=1):
        x, y, width, height = self.wait_shown()
        xdotool("mousemove", x + width // 2, y + height // 2, "click", button)

    def quit(self):
        self.click(3)
        wait_until(lambda: tray_menu("wrapper-2.0"), what="the panel to show the item's menu")
        press("Up", "Return")


TRAYS = {"watcher": WatcherTray, "xfce4-panel": PanelItemTray}


def host_pid():
    with open(os.path.join(os.environ["PINLET_TEST_DESKTOP"], "tray-host.pid")) as kept:
        return int(kept.read())


def start_host():
    subprocess.run([ROOT / "scripts" / "test-desktop-tray"], check=True, stdout=subprocess.DEVNULL, timeout=60)


def host_running():
    """Whether the host lives; a killed one may stay a zombie, its parent having left."""
    try:
        with open(f"/proc/{host_pid()}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


@unittest.skipIf(HOST == "none", "no tray host on this desktop")
class Tray(DesktopTest):
    def setUp(self):
        super().setUp()
        self.tray = TRAYS.get(HOST, XEmbedTray)()

    def start_past_the_guide(self):
        """start_ready, with the Escape that finishes the first-run guide pressed again until it
        lands: on a busy machine the page may not listen yet when the first comes."""
        program = self.start_panel()

        def finished():
            program.focus()
            press("Escape")
            for _ in range(6):  # the page stores the setting a moment after the guide closes
                if self.account.settings().get("onboardingCompleted") is True:
                    return True
                time.sleep(0.5)
            return False
        wait_until(finished, 60, what="the first-run guide to be finished")
        return program

    def hide_panel(self, program):
        program.focus()
        press("ctrl+shift+h")
        wait_until(lambda: not visible_windows(PANEL_TITLE), what="the panel to hide")

    def test_the_icon_shows_at_the_hosts_size_its_click_brings_the_panel_back_and_its_menu_quits(self):
        program = self.start_past_the_guide()
        self.tray.wait_shown()
        self.hide_panel(program)
        self.tray.click()
        wait_until(lambda: visible_windows(PANEL_TITLE), what="the panel back from the tray")
        self.tray.quit()
        self.assert_clean_exit(program)

    def test_a_host_killed_and_started_again_neither_ends_the_program_nor_loses_the_icon(self):
        program = self.start_past_the_guide()
        self.tray.wait_shown()
        program.add_todo("托盘退出时刚输入")
        os.kill(host_pid(), signal.SIGKILL)
        self.addCleanup(lambda: host_running() or start_host())  # for the tests that follow
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            program.assert_running()
            time.sleep(0.1)
        wait_until(lambda: "托盘退出时刚输入" in self.titles(), what="the edit to be saved")

        wait_until(lambda: not host_running(), what="the host to end")
        start_host()
        self.hide_panel(program)
        self.tray.click()
        wait_until(lambda: visible_windows(PANEL_TITLE), what="the panel back from the restarted tray")
        self.tray.quit()
        self.assert_clean_exit(program)


if __name__ == "__main__":
    unittest.main()
