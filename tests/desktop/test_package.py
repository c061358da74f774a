"""The Debian package, as a person installs it: its files, their modes and its control data, its
application entry and metainfo passing their validators and the package passing lintian, and the
program taken out of it starting on the test desktop, its autostart entry starting it again.

CPack packs the build under test, the debug build that make test builds, by the install rules and
package data that `make package` packs the release build with: only the compiler's options differ,
a second, release build would double the test run's compiling, and the debug build lets the test
drive the page of the program it takes out of the package."""

import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests.desktop.engine import EngineTest
from tests.desktop.harness import BUILD, IDENTIFIER, ROOT, press, wait_until

VERSION = json.loads((ROOT / "src-ui" / "package.json").read_text())["version"]
ICON_SIZES = (16, 24, 32, 48, 64, 256)
FILES = {
    "usr/bin/pinlet": "-rwxr-xr-x",
    f"usr/share/applications/{IDENTIFIER}.desktop": "-rw-r--r--",
    f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml": "-rw-r--r--",
    "usr/share/doc/pinlet/copyright": "-rw-r--r--",
    "usr/share/doc/pinlet/changelog.gz": "-rw-r--r--",
    "usr/share/lintian/overrides/pinlet": "-rw-r--r--",
    **{f"usr/share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png": "-rw-r--r--" for n in ICON_SIZES},
}
package = None


class Package:
    """The package CPack makes of the build, and its files taken out of it (`dpkg-deb -x`), in a
    folder whose name holds a blank, as a person's folders may."""

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="pinlet package "))
        made = subprocess.run(["cpack", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(self.folder)],
                              capture_output=True, text=True, timeout=900)
        if made.returncode:
            raise AssertionError(f"cpack failed:\n{made.stdout}{made.stderr}")
        (self.deb,) = self.folder.glob("*.deb")
        self.root = self.folder / "root"
        subprocess.run(["dpkg-deb", "-x", str(self.deb), str(self.root)], check=True, timeout=120)
        self.program = self.root / "usr" / "bin" / "pinlet"

    def contents(self):
        """Each entry of the package's data: path -> (mode, owner), as dpkg-deb lists them."""
        listed = subprocess.run(["dpkg-deb", "--contents", str(self.deb)], capture_output=True, text=True,
                                check=True).stdout
        entries = {}
        for line in listed.splitlines():
            mode, owner, _size, _day, _time, path = line.split(None, 5)
            entries[path.removeprefix("./").rstrip("/")] = (mode, owner)
        return entries

    def field(self, name):
        return subprocess.run(["dpkg-deb", "--field", str(self.deb), name], capture_output=True, text=True,
                              check=True).stdout.rstrip("\n")

    def file(self, path):
        return self.root / path


def setUpModule():
    global package
    package = Package()


def tearDownModule():
    shutil.rmtree(package.folder, ignore_errors=True)


def png_size(path):
    """(width, height, colour type) from a PNG's header."""
    header = path.read_bytes()[:26]
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", f"{path} is no PNG"
    width, height = struct.unpack(">II", header[16:24])
    return width, height, header[25]


def desktop_entry(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    lines = path.read_text().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


def exec_command(entry):
    """The command line of an entry's Exec value, read as the Desktop Entry Specification says: the
    string value's escapes first, then the quoting of its arguments."""
    value = desktop_entry(entry)["Exec"]
    value = re.sub(r"\\(.)", lambda escape: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(escape[1], escape[1]), value)
    return shlex.split(value)


def run(*command):
    return subprocess.run([str(part) for part in command], capture_output=True, text=True, timeout=600)


class PackageFiles(unittest.TestCase):
    def test_the_package_holds_the_program_its_entry_icons_metainfo_and_papers_owned_by_root(self):
        entries = package.contents()
        self.assertEqual({path: mode for path, (mode, _) in entries.items() if not mode.startswith("d")}, FILES)
        self.assertEqual({mode for mode, _ in entries.values() if mode.startswith("d")}, {"drwxr-xr-x"})
        self.assertEqual({owner for _, owner in entries.values()}, {"root/root"})
        for size in ICON_SIZES:
            with self.subTest(size=size):  # RGBA at the size of its folder
                self.assertEqual(png_size(package.file(f"usr/share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png")),
                                 (size, size, 6))

    def test_its_control_data_names_it_and_takes_the_libraries_the_program_links(self):
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        self.assertEqual([package.field(name) for name in ("Package", "Version", "Architecture")],
                         ["pinlet", VERSION.replace("-", "~"), architecture])
        self.assertEqual(package.deb.name, f"pinlet_{VERSION.replace('-', '~')}_{architecture}.deb")
        depends = {alternative.split()[0] for alternative in re.split(r"[,|]", package.field("Depends"))}
        self.assertLessEqual({"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libsqlite3-0", "libbrotli1"}, depends)
        summary = package.field("Description").splitlines()[0]
        self.assertEqual(desktop_entry(package.file(f"usr/share/applications/{IDENTIFIER}.desktop"))["Comment"], summary)

    def test_the_entry_starts_the_installed_program_with_its_icon(self):
        entry = desktop_entry(package.file(f"usr/share/applications/{IDENTIFIER}.desktop"))
        self.assertEqual({key: entry[key] for key in ("Type", "Name", "Exec", "Icon", "Terminal")},
                         {"Type": "Application", "Name": "待办", "Exec": "/usr/bin/pinlet", "Icon": IDENTIFIER,
                          "Terminal": "false"})
        self.assertTrue(entry["Categories"])

    def test_the_entry_metainfo_and_package_pass_their_checkers(self):
        checks = {
            "desktop-file-validate": ["desktop-file-validate", package.file(f"usr/share/applications/{IDENTIFIER}.desktop")],
            "appstreamcli": ["appstreamcli", "validate", "--no-net", "--no-color",
                             package.file(f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml")],
            "lintian": ["lintian", "--fail-on", "error", package.deb],
        }
        for name, command in checks.items():
            with self.subTest(name):
                checked = run(*command)
                self.assertEqual(checked.returncode, 0, f"{checked.stdout}{checked.stderr}")
                self.assertNotRegex(checked.stdout + checked.stderr, r"(?m)^(E: |error:|\S+: error)")


def upgrade(program):
    """Replaces the program's file as a package upgrade does while it runs: the new file written
    beside it, then renamed over it."""
    new = program.with_name(program.name + ".dpkg-new")
    shutil.copy2(program, new)
    os.replace(new, program)


class InstalledProgram(EngineTest):
    def start(self, *args, **options):
        options.setdefault("program", package.program)
        return super().start(*args, **options)

    def test_the_program_taken_out_of_the_package_starts_and_its_autostart_entry_starts_it_after_an_upgrade(self):
        program = self.start_ready()
        upgrade(package.program)
        page = self.page(program)
        program.open_menu()
        press("End", "Up", "Return")  # "设置" stands just before "退出", the menu's last item
        page.click("label.setting-row", "开机自动启动")
        entry = self.account.home / ".config" / "autostart" / f"{IDENTIFIER}.desktop"
        wait_until(entry.exists, what="the autostart entry")
        command = exec_command(entry)
        self.assertEqual(command, [str(package.program), "--pinlet-autostart"])
        self.assertEqual(program.stop(), 0, program.output.read_text())

        self.start(*command[1:], program=command[0]).wait_for_panel()


if __name__ == "__main__":
    unittest.main()
