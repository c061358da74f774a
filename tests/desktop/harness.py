"""Shared helpers for desktop tests of the real program with its embedded page, run under
scripts/test-desktop: one person's account, the program started and stopped as a person would,
real input with xdotool, and everything the program leaves behind read from outside (pinlet.db
with sqlite3, the log, the notifications dunst received, the X clipboard, screenshots)."""

import contextlib
import ctypes
import datetime
import json
import os
import re
import signal
import shutil
import sqlite3
import subprocess
import tempfile
import time
import unittest
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("PINLET_BUILD_DIR", ROOT / "build" / "debug")).resolve()
PROGRAM = BUILD / "src" / "pinlet"
IDENTIFIER = "app.pinlet.panel"
PANEL_TITLE = "待办"
QUICK_ADD_TITLE = "快速添加待办"
QUICK_ADD_SHORTCUT = "ctrl+shift+Return"
FAILURE_TITLE = "待办未能启动"
SCREEN_WIDTH = int(os.environ.get("PINLET_TEST_SCREEN_WIDTH", "1280"))
SCREEN_HEIGHT = int(os.environ.get("PINLET_TEST_SCREEN_HEIGHT", "800"))
WORK_HEIGHT = SCREEN_HEIGHT - int(os.environ.get("PINLET_TEST_PANEL_HEIGHT", "30"))
# Where test artefacts (screenshots) go: the test desktop's run folder when there is one.
ARTEFACTS = Path(os.environ.get("PINLET_TEST_DESKTOP", tempfile.gettempdir())) / "artefacts"
NOTIFICATION_LOG = os.environ.get("PINLET_TEST_NOTIFICATION_LOG")

# The panel's layout at its default size, measured in the page's browser preview at 480x680:
# points are the centres of the controls, from the window's top-left corner.
PANEL_SIZE = (480, 680)
COMPOSER = (282, 146)
COMPOSER_LEFT = 71  # its border's left edge; when focused, a 3 px ring lies outside it
MENU_BUTTON = (424, 27)  # the title bar's "···"
MENU_FIRST_ITEM = (370, 108)  # the menu below it: "快速添加待办"
TITLE_GROUND = (80, 2, 120, 3)  # a strip of the title bar's plain ground, above its texts
# The quick-add window's input, from the window's top-left corner: its border's left edge and a
# row through it; the input keeps this place whatever the window's height.
QUICK_ADD_INPUT_LEFT = 26
QUICK_ADD_INPUT_Y = 115

KEY_DELAY_MS = 40


def wait_until(condition, timeout=15.0, what="condition", interval=0.05):
    """Polls until `condition()` is truthy and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def holds(condition, seconds, what="condition", interval=0.05):
    """Polls `condition()` for `seconds` and fails the moment it is false: for what must not
    happen within a time (a collapse delay, watcher ticks) that no event of its own marks."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            raise AssertionError(f"{what} ended before {seconds} s")
        time.sleep(interval)


def xdotool(*args, check=True):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, check=check).stdout


def search_windows(*criteria):
    """The windows xdotool's search finds. The search walks the whole window tree, and a window
    destroyed during the walk (a menu, a tooltip, a drag's window) ends it with an X error and
    nothing found: that walk is taken again."""
    for _ in range(10):
        found = subprocess.run(["xdotool", "search", *criteria], capture_output=True, text=True)
        if "X Error" not in found.stderr:
            break
    return found.stdout.split()


def visible_windows(title, only_visible=True):
    return search_windows(*(["--onlyvisible"] if only_visible else []), "--name", f"^{title}$")


def window_property(window, name):
    """The value of an X property of a window as xprop prints it ("" when it is not set)."""
    shown = subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True).stdout
    found = re.match(r"\S+\(\S+\)(?: =|:) (.*)", shown, re.DOTALL)
    return found[1].strip() if found else ""


def toolkit_popups():
    """The mapped override-redirect windows at the top of the window tree: what the toolkit puts
    over everything by itself, past the window manager (a tooltip, the list of an open select)."""
    listed = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    found = set()
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", listed, re.MULTILINE):
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        if "Map State: IsViewable" in info and "Override Redirect State: yes" in info:
            found.add(window)
    return found


def window_geometry(window):
    """(x, y, width, height) of a window in screen pixels."""
    values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


class _XImageFunctions(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p)
                for name in ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", _XImageFunctions)]


class Screen:
    """What the screen shows, read from the root window through Xlib: a pixel takes well under a
    millisecond where ImageMagick's import takes a tenth of a second or more, so a wait for a
    focus ring (and the quick-add benchmark timing one) sees it as soon as it is drawn."""

    Z_PIXMAP = 2
    ALL_PLANES = 0xFFFFFFFF
    LSB_FIRST = 0

    def __init__(self):
        self.x11 = None

    def open(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype, x11.XOpenDisplay.argtypes = ctypes.c_void_p, [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype, x11.XDefaultRootWindow.argtypes = ctypes.c_ulong, [ctypes.c_void_p]
        for size in (x11.XDisplayWidth, x11.XDisplayHeight):
            size.restype, size.argtypes = ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]
        x11.XDefaultScreen.restype, x11.XDefaultScreen.argtypes = ctypes.c_int, [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise AssertionError("cannot open the display")
        self.root = x11.XDefaultRootWindow(self.display)
        number = x11.XDefaultScreen(self.display)
        self.size = (x11.XDisplayWidth(self.display, number), x11.XDisplayHeight(self.display, number))
        self.x11 = x11

    def _image(self, drawable, x, y, width, height):
        """A box of a window's pixels as (format, rows): the image's depth, bits per pixel, red
        mask, byte order, width and row stride, and its raw rows."""
        if self.x11 is None:
            self.open()
        image = self.x11.XGetImage(self.display, drawable, x, y, width, height, self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            raise AssertionError(f"cannot read window {drawable:#x} at {(x, y, width, height)}")
        try:
            read = image.contents
            found = (read.depth, read.bits_per_pixel, read.red_mask, read.byte_order, read.width, read.bytes_per_line)
            return found, ctypes.string_at(read.data, read.bytes_per_line * read.height)
        finally:
            ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(image.contents.f.destroy_image)(image)

    def rgb(self, x, y, width, height):
        """The pixels of a box of the screen as RGB bytes, row by row; a box reaching past the
        screen's edge is cut at it (X refuses to read outside the root window)."""
        if self.x11 is None:
            self.open()
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, self.size[0]), min(y + height, self.size[1])
        if right <= left or bottom <= top:
            return b""
        (_, bits, red_mask, byte_order, read_width, stride), rows = self._image(self.root, left, top, right - left,
                                                                                 bottom - top)
        if (bits, red_mask, byte_order) != (32, 0xFF0000, self.LSB_FIRST):
            raise AssertionError(f"an unexpected screen format: {bits} bits per pixel")
        out = bytearray()
        for start in range(0, len(rows), stride):
            pixels = rows[start:start + read_width * 4]  # blue, green, red, unused
            line = bytearray(read_width * 3)
            line[0::3], line[1::3], line[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
            out += line
        return bytes(out)

    def alpha(self, window, x, y, width, height):
        """The alpha of a box of a window's own ARGB pixels, row by row: what the program drew,
        read from the window itself so that no compositor takes part."""
        (depth, bits, _, byte_order, read_width, stride), rows = self._image(int(window), x, y, width, height)
        if (depth, bits, byte_order) != (32, 32, self.LSB_FIRST):
            raise AssertionError(f"the window has no alpha: depth {depth}")
        return b"".join(rows[start + 3:start + read_width * 4:4] for start in range(0, len(rows), stride))


screen = Screen()


def focus_ring_shown(window, left_edge, y):
    """Whether a focused control's ring shows left of its border's `left_edge` on row `y` (both from
    the window's top-left corner): a few pixels further out show what lies around the ring."""
    x0, y0, _, _ = window_geometry(window)
    return screen.rgb(x0 + left_edge - 8, y0 + y, 1, 1) != screen.rgb(x0 + left_edge - 2, y0 + y, 1, 1)


def show_quick_add(interval=0.05):
    """Presses the quick-add shortcut; answers the window once it is mapped and holds the keyboard
    focus. The test never hands it the focus: a window shown without it is a fault to see."""
    press(QUICK_ADD_SHORTCUT)
    window = wait_until(lambda: next(iter(visible_windows(QUICK_ADD_TITLE)), None), interval=interval,
                        what="the quick-add window")
    wait_until(lambda: xdotool("getwindowfocus", check=False).strip() == window, interval=interval,
               what="the quick-add window to hold the keyboard focus")
    return window


def wait_for_quick_add_input(window, interval=0.05):
    """Waits until the quick-add window's input shows its focus ring: keys typed then reach it."""
    wait_until(lambda: focus_ring_shown(window, QUICK_ADD_INPUT_LEFT, QUICK_ADD_INPUT_Y), interval=interval,
               what="the quick-add input to take the focus")


def open_quick_add():
    """The quick-add shortcut as a person uses it: the window shown, focused, its input ready for
    typing. Answers the window."""
    window = show_quick_add()
    wait_for_quick_add_input(window)
    return window


def press(*keys):
    """Presses key combinations in turn, e.g. press("ctrl+shift+space") or press("Down", "Return")."""
    xdotool("key", "--clearmodifiers", *keys)


class CharacterKeys:
    """Keys of their own for characters outside the keyboard map (Chinese, emoji). Left alone,
    xdotool remaps one spare key for each such character and maps it back after the press; a
    busy web view reads the press after the mapping has moved on and gets another character or
    none. Bound here ahead of typing, each character's key keeps its meaning while it is read.
    The keys taken are the empty ones and the media keys, which no test presses."""

    def __init__(self):
        self.free = None
        self.bound = {}  # character -> keycode, oldest first

    def spare_keycodes(self):
        spare = []
        for line in subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True, check=True).stdout.splitlines():
            keycode, _, keysyms = line.removeprefix("keycode").partition("=")
            if not keysyms.split() or keysyms.split()[0].startswith("XF86"):
                spare.append(int(keycode))
        return spare

    def bind(self, text):
        if self.free is None:
            self.free = self.spare_keycodes()
        characters = list(dict.fromkeys(c for c in text if not c.isascii()))
        if len(characters) > len(self.free) + len(self.bound):
            raise ValueError(f"{len(characters)} different characters are more than the spare keys")
        expressions = []
        for character in characters:
            if character in self.bound:
                self.bound[character] = self.bound.pop(character)  # now the newest
                continue
            if not self.free:  # the key of the character unused longest
                self.free.append(self.bound.pop(next(iter(self.bound))))
            self.bound[character] = keycode = self.free.pop()
            expressions += ["-e", f"keycode {keycode} = U{ord(character):04X}"]
        if expressions:
            subprocess.run(["xmodmap", *expressions], check=True, timeout=10)


character_keys = CharacterKeys()


def type_text(text):
    character_keys.bind(text)
    xdotool("type", "--clearmodifiers", "--delay", KEY_DELAY_MS, "--", text)


def clipboard():
    """The X clipboard's text, or None when nothing owns it."""
    read = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, timeout=5)
    return read.stdout.decode() if read.returncode == 0 else None


def set_clipboard(text):
    # xclip stays behind to serve the selection until another owner takes it.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True, timeout=5)


def tray_icon_box():
    """(x, y, width, height) of the program's icon in the panel's system tray, once it has docked."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        # e.g.  0x600023 "pinlet": ("pinlet" "Pinlet")  22x22+0+0  +1254+774
        if '"pinlet": ("pinlet" "Pinlet")' in line:
            relative, absolute = line.split()[-2:]
            width, height = (int(n) for n in relative.split("+")[0].split("x"))
            x, y = (int(n) for n in absolute.lstrip("+").split("+"))
            if y >= WORK_HEIGHT:  # inside the panel, not one of the program's own windows
                return x, y, width, height
    return None


def tray_icon_centre():
    """Where the program's icon sits in the panel's system tray, once it has docked."""
    box = tray_icon_box()
    return (box[0] + box[2] // 2, box[1] + box[3] // 2) if box else None


def tray_menu(classname="pinlet"):
    """The tray icon's pop-up menu once it is mapped (not a tooltip: those are windows too); a
    host that draws the icon itself shows the menu in a window of its own class."""
    for window in search_windows("--onlyvisible", "--classname", classname):
        kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], capture_output=True, text=True).stdout
        if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in kind:
            return window
    return None


def quit_from_tray():
    """"退出" from the tray icon's menu, chosen by keyboard once the menu holds the keyboard."""
    x, y = wait_until(tray_icon_centre, what="the tray icon to dock")
    xdotool("mousemove", x, y, "click", 3)
    wait_until(tray_menu, what="the tray menu to show")
    press("Up", "Return")  # from no selection, Up picks the menu's last item, "退出"


def screen_area(window):
    """(x, y, width, height) of a window's own area on the screen, the window manager's frame left
    out (xdotool counts a decorated window's title bar twice)."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True).stdout
    values = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


# The label of the file chooser's "Open" button, from the chooser's bottom-right corner: drawn dark
# while the button is sensitive, grey while it is not.
CHOOSER_OPEN_LABEL = (-66, -31, 36, 16)


def chooser_open_button(chooser):
    """"sensitive" or "insensitive" as the chooser's "Open" button is drawn, None before it is drawn."""
    x, y, width, height = screen_area(chooser)
    dx, dy, box_width, box_height = CHOOSER_OPEN_LABEL
    shade = subprocess.run(["import", "-window", "root", "-crop", f"{box_width}x{box_height}+{x + width + dx}+{y + height + dy}",
                            "+repage", "-colorspace", "gray", "-depth", "8", "gray:-"],
                           capture_output=True, check=True, timeout=15).stdout
    if not shade or max(shade) < 230:  # no light button face yet
        return None
    return "sensitive" if min(shade) < 100 else "insensitive" if min(shade) < 200 else None


# A box of the chooser's file list, from its top-left corner, where a chosen row is drawn on the
# selection's blue.
CHOOSER_LIST = (300, 64, 500, 300)


def chooser_row_chosen(chooser):
    """Whether a row of the chooser's file list is drawn chosen."""
    x, y, _, _ = screen_area(chooser)
    left, top, width, height = CHOOSER_LIST
    pixels = screen.rgb(x + left, y + top, width, height)
    return any(blue > red + 80 for red, blue in zip(pixels[0::3], pixels[2::3]))


def choose_file(program, path):
    """Picks `path` in the desktop's file chooser that `program`'s page has just opened, as a person
    pastes a path into its location entry (a bare name: a file of the folder it shows); answers the
    chooser's title. The chooser opens on a folder, its first file chosen and its "Open" button
    sensitive, or on nothing chosen and that button insensitive. It takes the entry's text as its
    choice only a moment after each change, and ignores Return until then: a chosen row is
    cleared, or the button turns sensitive, once it has.
    The path is pasted without Ctrl+L first: the chooser saves on closing whether its entry shows,
    so the next one, in this test or a later one, may open with the entry focused, and Ctrl+L would
    then hide it and lose the paste. A paste alone goes into the entry, or opens it holding the path."""
    chooser = wait_until(lambda: file_chooser(program), what="the file chooser")
    title = xdotool("getwindowname", chooser).strip()
    opened_on = wait_until(lambda: chooser_open_button(chooser), what="the file chooser drawn")
    if opened_on == "sensitive":
        wait_until(lambda: chooser_row_chosen(chooser), what="the chooser's first file drawn chosen")
    set_clipboard(str(path))
    press("ctrl+v")
    if opened_on == "sensitive":
        wait_until(lambda: not chooser_row_chosen(chooser), what="the chooser to take the location")
    else:
        wait_until(lambda: chooser_open_button(chooser) == "sensitive", what="the chooser to take the location")
    press("Return")
    wait_until(lambda: not is_viewable(chooser), what="the file chooser to close")
    return title


def open_file_chooser(program, timeout=30.0):
    """Presses Return on the focused button until the desktop's file chooser opens, and returns
    the chooser: a button that an action running in the page disabled ignores Return until then."""
    def opened():
        press("Return")
        try:
            return wait_until(lambda: file_chooser(program), timeout=3, what="the chooser")
        except AssertionError:
            return None
    return wait_until(opened, timeout=timeout, what="Return to open the file chooser")


def file_chooser(program):
    """The desktop's file chooser that `program`'s page opened, once it holds the keyboard; else None."""
    window = active_window()
    return window if window not in ("", program.window) else None


def close_failure_window(name):
    """Waits for the window that tells why the program could not start, keeps a screenshot of it
    as ARTEFACTS/name.png, and closes it as a person does, with Enter on its 关闭 button."""
    window = wait_until(lambda: next(iter(visible_windows(FAILURE_TITLE)), None), timeout=30,
                        what="the window that says why the start failed")
    ARTEFACTS.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-window", window, str(ARTEFACTS / f"{name}.png")], check=True, timeout=15)
    # An Enter that comes before the dialog has its focus is lost: pressed until the window goes.
    def closed():
        if window not in visible_windows(FAILURE_TITLE):
            return True
        xdotool("windowactivate", "--sync", window, "key", "Return", check=False)
        return False

    wait_until(closed, timeout=30, interval=0.5, what="the failure window to close")


def active_window():
    return xdotool("getactivewindow", check=False).strip()


def is_viewable(window):
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True)
    return info.returncode == 0 and "IsViewable" in info.stdout


def mount_tmpfs(test, folder, options):
    """A small file system of its own on `folder` for the rest of the test: a full disk or a
    read-only folder that holds for root too. Needs root to mount; skips the test otherwise."""
    if os.geteuid() != 0:
        test.skipTest("mounting a file system needs root")
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(folder)], check=True)
    test.addCleanup(subprocess.run, ["umount", "-l", str(folder)])


class Notifications:
    """What the test desktop's notification service received since this object was made."""

    def __init__(self):
        self.path = Path(NOTIFICATION_LOG) if NOTIFICATION_LOG else None
        self.start = self.path.stat().st_size if self.path and self.path.exists() else 0

    def received(self):
        if not self.path or not self.path.exists():
            return []
        with self.path.open("rb") as log:
            log.seek(self.start)
            return [json.loads(line) for line in log.read().decode().splitlines()]

    def wait_for(self, timeout=15.0, **fields):
        def matching():
            return [n for n in self.received() if all(n.get(k) == v for k, v in fields.items())]
        return wait_until(matching, timeout, what=f"a notification with {fields}")[0]


class Account:
    """One person's account: a fresh HOME with its XDG folders, and the program's data folder."""

    def __init__(self, base=None):
        """`base`: the folder to make HOME in (the system's temporary folder by default)."""
        self.home = Path(tempfile.mkdtemp(prefix="pinlet-journey-", dir=base))
        self.runtime = self.home / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.data_dir = self.home / ".local" / "share" / IDENTIFIER
        # The embedded page, or a development server's when PINLET_TEST_PAGE_URL names one.
        env = {k: v for k, v in os.environ.items() if k != "PINLET_DEV_URL"}
        if os.environ.get("PINLET_TEST_PAGE_URL"):
            env["PINLET_DEV_URL"] = os.environ["PINLET_TEST_PAGE_URL"]
        self.env = dict(env, HOME=str(self.home), XDG_DATA_HOME=str(self.home / ".local" / "share"),
                        XDG_CONFIG_HOME=str(self.home / ".config"), XDG_CACHE_HOME=str(self.home / ".cache"),
                        XDG_RUNTIME_DIR=str(self.runtime))

    @property
    def database_path(self):
        return self.data_dir / "pinlet.db"

    @contextlib.contextmanager
    def database(self):
        """A read-only connection to pinlet.db for a with block, closed at its end: one left open
        keeps the program's -wal and -shm in use, so its last close could not remove them."""
        db = sqlite3.connect(f"file:{self.database_path}?mode=ro", uri=True)
        try:
            yield db
        finally:
            db.close()

    def query(self, sql, *params):
        with self.database() as db:
            return db.execute(sql, params).fetchall()

    def settings(self):
        """The stored settings object ({} before the first save)."""
        rows = self.query("SELECT json FROM app_settings WHERE id = 1")
        return json.loads(rows[0][0]) if rows else {}

    def update_settings(self, **keys):
        """Changes stored settings of an existing pinlet.db while the program is not running."""
        with contextlib.closing(sqlite3.connect(self.database_path)) as db, db:
            (stored,) = db.execute("SELECT json FROM app_settings WHERE id = 1").fetchone()
            db.execute("UPDATE app_settings SET json = ? WHERE id = 1", (json.dumps({**json.loads(stored), **keys}),))

    def todos(self, *columns):
        """The stored to-dos as dicts of the named columns (all by default), in list order."""
        with self.database() as db:
            db.row_factory = sqlite3.Row
            rows = db.execute("SELECT * FROM todos ORDER BY sort_order, created_at").fetchall()
        return [{k: row[k] for k in (columns or row.keys())} for row in rows]

    def quick_check(self):
        return self.query("PRAGMA quick_check")

    def seed_todos(self, count, title="待办", due_days=()):
        """Stores `count` open to-dos in the to-do list of an existing pinlet.db, as if typed: undated,
        or due on the days `due_days` gives, in days from today, taken in turn."""
        today = datetime.date.today()
        def due(n):
            return f"{today + datetime.timedelta(days=due_days[n % len(due_days)])}T00:00:00" if due_days else None
        with contextlib.closing(sqlite3.connect(self.database_path)) as db, db:
            (category,) = db.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
            db.executemany(
                "INSERT INTO todos (id, title, is_done, created_at, due_date, reminder_fired, notes, sort_order,"
                " priority, category_id) VALUES (?, ?, 0, '2026-12-01T09:00:00.000', ?, 0, '', ?, 0, ?)",
                [(uuid.uuid4().hex, f"{title} {n + 1}", due(n), n, category) for n in range(count)])

    def seed_todos_due_today(self, *todos):
        """Stores open to-dos, each (title, repeat rule or None), due today and in that order, in the
        to-do list of an existing pinlet.db; their ids are 0, 1, ... as 32 hexadecimal digits."""
        today = datetime.date.today().isoformat()
        with contextlib.closing(sqlite3.connect(self.database_path)) as db, db:
            (category,) = db.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
            db.executemany(
                "INSERT INTO todos (id, title, is_done, created_at, due_date, reminder_fired, notes, sort_order,"
                " priority, category_id, repeat_rule) VALUES (?, ?, 0, ?, ?, 0, '', ?, 0, ?, ?)",
                [(f"{n:032x}", title, f"{today}T08:00:00.000", f"{today}T00:00:00", n, category, rule)
                 for n, (title, rule) in enumerate(todos)])

    def files(self):
        """Every file and folder under the data folder with its size and modification time."""
        return {str(path.relative_to(self.data_dir)): (path.lstat().st_size, path.lstat().st_mtime_ns)
                for path in self.data_dir.rglob("*")}

    def log(self):
        path = self.data_dir / "logs" / "pinlet.log"
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def log_events(self):
        return [line["event"] for line in self.log()]

    def save_timings(self):
        """The parts of each save, as the program logs them when run with PINLET_LOG_TIMING=1."""
        return [line["context"] for line in self.log() if line["event"] == "debug.save_timing"]

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


class Program:
    """The real program run for an account (its environment, with `env` added), its output kept in
    the account's home."""

    def __init__(self, account, *args, env=None, program=PROGRAM):
        self.account = account
        self.output = account.home / f"program-{time.monotonic_ns()}.out"
        with self.output.open("wb") as out:
            self.process = subprocess.Popen([str(program), *args], env={**account.env, **(env or {})}, stdout=out,
                                            stderr=subprocess.STDOUT)
        self.window = None

    def wait_for_panel(self, timeout=20.0):
        """Waits until the panel is mapped and holds still (page ready, docked); returns its id."""
        def mapped():
            self.assert_running()
            found = visible_windows(PANEL_TITLE)
            return found[0] if found else None
        self.window = wait_until(mapped, timeout, what="the panel to show")
        last = [None, time.monotonic()]

        def settled():
            now = self.geometry()
            if now != last[0]:
                last[:] = [now, time.monotonic()]
            return time.monotonic() - last[1] >= 0.5
        wait_until(settled, timeout, what="the panel to hold still")
        return self.window

    def show_panel(self, timeout=30.0):
        """Waits for the page to show the panel once it is ready, as it does at every start;
        a panel that stays hidden (started hidden to the tray) is brought up with the show-panel
        shortcut, pressed again until the program has grabbed it. Returns the panel's id."""
        deadline = time.monotonic() + timeout
        try:
            return self.wait_for_panel(timeout / 2)
        except AssertionError:
            pass
        while not visible_windows(PANEL_TITLE):
            self.assert_running()
            if time.monotonic() > deadline:
                raise AssertionError("the show-panel shortcut never brought the panel up")
            press("ctrl+shift+space")
            time.sleep(0.5)
        return self.wait_for_panel(timeout)

    def add_todo(self, text):
        """Types a line into the composer and presses Enter, as a person adding a to-do does."""
        self.focus_composer()
        type_text(text)
        press("Return")

    def time_edit(self, text, settle_s=1.0, timeout=60.0):
        """Adds a to-do as a person does and times it: the Enter to its row in pinlet.db, in ms,
        and the timing line of the save that stored it (the program runs with PINLET_LOG_TIMING=1).
        Before the Enter the typing settles for `settle_s`, so that its own saves are done."""
        def stored():
            return self.account.query("SELECT count(*) FROM todos")[0][0]
        before = stored()
        self.focus_composer()
        type_text(text)
        time.sleep(settle_s)
        logged = len(self.account.save_timings())
        began = time.monotonic()
        press("Return")
        wait_until(lambda: stored() > before, timeout, what="the edit to be committed", interval=0.002)
        elapsed_ms = (time.monotonic() - began) * 1000
        timing = wait_until(lambda: self.account.save_timings()[logged:], what="the save's timing line")[0]
        return elapsed_ms, timing

    def focus_composer(self):
        """The show-panel shortcut brings the panel up expanded and active, and the page focuses
        its composer; typing waits for the composer's focus ring, since the page learns of the
        shortcut apart from the keys and may take it after them. The pointer rests on the panel
        as a typing person's does: a docked panel collapses once the pointer has left it."""
        press("ctrl+shift+space")
        xdotool("mousemove", "--window", self.window, *COMPOSER)
        wait_until(lambda: self.is_active() and self.geometry()[2] == PANEL_SIZE[0],
                   what="the panel to be active and expanded")
        wait_until(self.composer_focused, what="the composer to take the focus")

    def composer_focused(self):
        return focus_ring_shown(self.window, COMPOSER_LEFT, COMPOSER[1])

    def open_menu(self):
        """Opens the title bar's "···" menu with a click and waits until it shows: the page takes
        clicks and keys apart, so keys pressed sooner might reach it before the click."""
        probe = (MENU_FIRST_ITEM[0] - 30, MENU_FIRST_ITEM[1] - 8, 60, 16)
        before = self.pixels(box=probe)
        self.click(*MENU_BUTTON)
        self.wait_for_redraw(before, box=probe, what="the menu to show")

    def wait_for_redraw(self, before, box=None, share=0.0, what="the panel to change", window=None):
        """Waits until the screen shows the window (the panel by default), or a box in it,
        otherwise than `before` (its pixels then) in more than `share` of its bytes."""
        def changed():
            now = self.pixels(window, box)
            return sum(a != b for a, b in zip(before, now)) > len(now) * share
        wait_until(changed, what=what)

    def shade(self):
        """The mean brightness of the title bar's plain ground. Every modal dialog tints the card,
        so each one open over it lowers the shade."""
        strip = self.pixels(box=TITLE_GROUND)
        return sum(strip) / len(strip)

    def wait_for_question(self, shade):
        """Waits until the panel asks its confirmation question, the card darker than `shade`
        (its shade before the question) by one more dialog's tint."""
        wait_until(lambda: self.shade() < shade - 8, what="the confirmation dialog")

    def wait_for_answer(self, shade):
        """Waits until the confirmation dialog has gone: the card is back to `shade`."""
        wait_until(lambda: self.shade() >= shade - 1 and self.is_active(), what="the question closed")

    def is_active(self, window=None):
        return active_window() == str(int(window or self.window))

    def accept_question(self, shade):
        """Accepts the confirmation dialog ("确定" holds the focus) once it shows: keys pressed
        sooner would reach the page behind it. `shade` is the card's before the question."""
        self.wait_for_question(shade)
        press("Return")

    def assert_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended with {self.process.returncode}:\n{self.output.read_text()}")

    def geometry(self, window=None):
        """(x, y, width, height) of a window, the panel by default, in screen pixels."""
        return window_geometry(window or self.window)

    def focus(self, window=None):
        xdotool("windowactivate", "--sync", window or self.window)

    def click(self, x, y, button=1, window=None):
        """Clicks at (x, y) measured from the window's top-left corner."""
        xdotool("mousemove", "--window", window or self.window, x, y, "click", button)

    def drag(self, start, end, steps=20):
        """Drags with the left button from `start` to `end` (points in the panel) at a hand's pace.
        The web view begins a drag some time after the pointer has moved on from the press, and a
        release before that drops nothing: the pointer goes on only once GTK's drag has begun, which
        maps its 1x1 drag window off the screen (kept mapped after a program's first drag)."""
        xdotool("mousemove", "--window", self.window, *start, "mousedown", 1)
        for offset in (4, 8, 12):
            xdotool("mousemove", "--window", self.window, start[0], start[1] + offset)
        wait_until(lambda: any(window_geometry(w) == (-99, -99, 1, 1) for w in
                               search_windows("--onlyvisible", "--classname", "pinlet")),
                   what="the drag to begin")
        for step in range(1, steps + 1):
            x, y = (a + (b - a) * step // steps for a, b in zip(start, end))
            xdotool("mousemove", "--window", self.window, x, y, "sleep", 0.03)
        xdotool("mouseup", 1)

    def pixels(self, window=None, box=None):
        """What the screen shows of the window, or of a box (x, y, width, height) inside it, as
        raw RGB bytes."""
        x, y, width, height = self.geometry(window)
        if box:
            x, y, width, height = x + box[0], y + box[1], box[2], box[3]
        return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", "rgb:-"],
                              capture_output=True, check=True, timeout=15).stdout

    def screenshot(self, name, window=None):
        """Saves what the screen shows of the window (compositing included) as ARTEFACTS/name.png."""
        x, y, width, height = self.geometry(window)
        ARTEFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTEFACTS / f"{name}.png"
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", str(path)],
                       check=True, timeout=15)
        return path

    def stop(self, sig=signal.SIGTERM, timeout=15.0):
        """Sends the signal and waits for the end; returns the exit code."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.process.wait(timeout)

    def kill(self):
        return self.stop(signal.SIGKILL)


class DesktopTest(unittest.TestCase):
    """A test with its own account; every program it starts is ended when it finishes."""

    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("needs the test desktop (scripts/test-desktop)")
        self.programs = []
        self.addCleanup(self.kill_all)
        self.new_account()

    def new_account(self):
        """A fresh account for the rest of the test (one per case of a table); ends the programs."""
        self.kill_all()
        self.account = Account()
        self.notifications = Notifications()
        self.addCleanup(self.account.remove)

    def kill_all(self):
        for program in self.programs:
            program.kill()

    def start(self, *args, env=None, program=PROGRAM):
        program = Program(self.account, *args, env=env, program=program)
        self.programs.append(program)
        return program

    def start_panel(self, *args):
        program = self.start(*args)
        program.show_panel()
        return program

    def become_returning(self, **settings):
        """Makes the account a person's who has used the panel before: their data stored, the
        first-run guide behind them, and `settings` stored. The program is started once for it
        and stopped, once its page has stored what it started with (a moment after it shows)."""
        program = self.start_panel()
        wait_until(self.account.settings, timeout=60, what="the first save")  # a slow start may not have saved yet
        program.stop()
        self.account.update_settings(**{"onboardingCompleted": True, **settings})

    def start_returning(self):
        """The panel of a returning person (`become_returning`), started as at log-in, so that
        it shows without taking the focus."""
        self.become_returning()
        program = self.start()
        program.wait_for_panel()
        return program

    def start_ready(self, *args):
        """Starts the panel and gets past the first-run guide: the person clicks into the panel
        (it shows without taking the focus) and presses Escape, which finishes the guide for good."""
        program = self.start_panel(*args)
        if self.account.settings().get("onboardingCompleted") is not True:
            program.focus()
            press("Escape")
            wait_until(lambda: self.account.settings().get("onboardingCompleted") is True,
                       what="the first-run guide to be finished")
        return program

    def titles(self):
        return [todo["title"] for todo in self.account.todos("title")]

    def copy_after_clean_quit(self):
        """A person's data folder as a clean quit leaves it, with "已保存" stored: the program is
        run once for it, and the copy is returned (it lies in HOME, beside the data folder)."""
        program = self.start_ready()
        program.add_todo("已保存")
        wait_until(lambda: self.titles() == ["已保存"], what="the to-do to be stored")
        quit_from_tray()
        self.assert_clean_exit(program)
        clean = self.account.home / "after-clean-quit"
        shutil.copytree(self.account.data_dir, clean)
        return clean

    def assert_clean_exit(self, program, timeout=15.0):
        code = program.process.wait(timeout)
        self.assertEqual(code, 0, program.output.read_text())
        self.assertEqual(self.account.log_events()[-1], "app.clean_shutdown")
        self.assertFalse((self.account.data_dir / "session-active").exists())
