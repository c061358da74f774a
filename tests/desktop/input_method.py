"""A real input method on the test desktop: fcitx5 with its pinyin engine, started on the
desktop's session bus, for the tests of typing Chinese as people do. Programs started with
`InputMethod.env` compose through it: xdotool's Latin keys become pinyin, Space takes the first
candidate, Enter puts the letters in as typed and Escape drops them. Pinyin is on from the first
key in every field (no Ctrl+Space needed), so that Ctrl+Space stays the key under test."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from tests.desktop.harness import search_windows, wait_until, window_geometry

GTK_MODULES = Path("/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0")
# What the tests need of fcitx5: the GTK front end (over D-Bus), the X connection for its
# candidate window, the pinyin engine. The rest would reach for the network, the clipboard or
# the tray, where other tests look.
DISABLED_ADDONS = "cloudpinyin,notificationitem,clipboard,kimpanel,xim,wayland,waylandim,quickphrase,spell,emoji"

PROFILE = """[Groups/0]
Name=默认
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=默认
"""

CONFIG = """[Hotkey]
TriggerKeys=
[Hotkey/TriggerKeys]
0=Control+space

[Behavior]
ActiveByDefault=True
ShareInputState=No
ShowInputMethodInformation=False
"""


def gtk_module_file(folder):
    """GTK's list of input method modules: the system's when it names fcitx, else one made here
    (a package whose triggers have not run yet leaves the system's without it)."""
    system = GTK_MODULES / "immodules.cache"
    if system.exists() and "fcitx" in system.read_text():
        return None
    query = shutil.which("gtk-query-immodules-3.0") or "/usr/lib/x86_64-linux-gnu/libgtk-3-0/gtk-query-immodules-3.0"
    modules = sorted(str(module) for module in (GTK_MODULES / "immodules").glob("*.so"))
    made = folder / "immodules.cache"
    made.write_text(subprocess.run([query, *modules], capture_output=True, text=True, check=True).stdout)
    return made


class InputMethod:
    """fcitx5 running for a test class; `env` is what a program needs to use it."""

    def __init__(self):
        self.home = Path(tempfile.mkdtemp(prefix="pinlet-fcitx5-"))
        config = self.home / ".config" / "fcitx5"
        config.mkdir(parents=True)
        (config / "profile").write_text(PROFILE)
        (config / "config").write_text(CONFIG)
        self.env = {"GTK_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx", "QT_IM_MODULE": "fcitx"}
        module_file = gtk_module_file(self.home)
        if module_file:
            self.env["GTK_IM_MODULE_FILE"] = str(module_file)
        env = dict(os.environ, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                   XDG_DATA_HOME=str(self.home / ".local" / "share"))
        self.log = (self.home / "fcitx5.log").open("wb")
        self.process = subprocess.Popen(["fcitx5", "-D", "--disable", DISABLED_ADDONS], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        # The pinyin engine loads its dictionaries last, seconds after the bus name is taken:
        # letters typed before then go in as they are.
        wait_until(self.ready, timeout=60, what="fcitx5's pinyin engine to load")

    def ready(self):
        log = (self.home / "fcitx5.log").read_text(errors="replace")
        if self.process.poll() is not None:
            raise AssertionError(f"fcitx5 ended: {log}")
        return "Loaded addon pinyin" in log

    def candidate_window(self):
        """(x, y, width, height) on the screen of fcitx5's candidate list while it shows, else None."""
        for window in search_windows("--onlyvisible", "--name", "^Fcitx5 Input Window$"):
            return window_geometry(window)
        return None

    def wait_for_candidates(self):
        """Waits until the candidate list shows: the letters typed are being composed."""
        return wait_until(self.candidate_window, what="fcitx5's candidate list")

    def wait_for_no_candidates(self):
        wait_until(lambda: self.candidate_window() is None, what="the candidate list to go")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)
