"""The real program on the test desktop, driven as a person would: real starts and kills,
global shortcuts pressed with xdotool, and its files read back with sqlite3 and a JSON reader.
The page side is a small fixture page served as the development server, which reports what
reaches it and runs the calls a test queues for its window."""

import fcntl
import http.server
import json
import os
import queue
import select
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path
from urllib.parse import parse_qs, urlparse

from tests.desktop.harness import (IDENTIFIER, PROGRAM, ROOT, SCREEN_WIDTH as WORK_WIDTH, WORK_HEIGHT, Account,
                                   close_failure_window, holds, mount_tmpfs, press, quit_from_tray, show_quick_add,
                                   tray_icon_centre, visible_windows, wait_until,
                                   xdotool)

FIXTURE_PAGE = ROOT / "tests" / "fixtures" / "program-page" / "index.html"
VERSION = json.loads((ROOT / "src-ui" / "package.json").read_text())["version"]
SNAPSHOT_KEYS = ["schemaVersion", "todos", "notes", "categories", "tags", "templates", "quickAddPresets",
                 "savedFilters", "advancedReminders", "settings", "migration"]
# Two ticks of the native window watcher, which hides a panel kept hidden.
WATCHER_TICKS_S = 0.6
METRICS_KEYS = ["left", "top", "physicalLeft", "physicalTop", "width", "height", "workLeft", "workTop",
                "workWidth", "workHeight", "scaleFactor", "cursorInside", "nearRightEdge"]


class PageServer:
    """The development server: the fixture page, a queue of calls per window, the reports."""

    def __init__(self):
        self.reports = []
        self.changed = threading.Condition()
        self.calls = {"main": queue.Queue(), "quick-add": queue.Queue()}
        self.next_id = 0
        page = FIXTURE_PAGE.read_bytes()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                url = urlparse(self.path)
                if url.path == "/next":
                    label = parse_qs(url.query).get("label", [""])[0]
                    try:
                        body = json.dumps(server.calls[label].get_nowait()).encode()
                    except (KeyError, queue.Empty):
                        self.send_response(204)
                        self.end_headers()
                        return
                    self.reply(body, "application/json")
                else:
                    self.reply(page, "text/html; charset=utf-8")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                report = json.loads(self.rfile.read(length))
                with server.changed:
                    server.reports.append(report)
                    server.changed.notify_all()
                self.send_response(204)
                self.end_headers()

            def reply(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def find(self, **fields):
        with self.changed:
            return [r for r in self.reports if all(r.get(k) == v for k, v in fields.items())]

    def wait_for(self, timeout=15.0, **fields):
        with self.changed:
            found = self.changed.wait_for(lambda: self.find(**fields), timeout)
        if not found:
            raise AssertionError(f"the page never reported {fields}; reports: {self.reports}")
        return found[0]

    def call(self, label, command, args=None):
        """Runs a command from that window's page; returns its answer report."""
        self.next_id += 1
        self.calls[label].put({"id": self.next_id, "command": command, "args": args or {}})
        return self.wait_for(label=label, kind="answer", id=self.next_id)


class Desktop(Account):
    """An account whose program shows the fixture page of `server` in place of its own."""

    def start(self, server, *args, env=None):
        env = dict(self.env, PINLET_DEV_URL=server.url, **(env or {}))
        return subprocess.Popen([str(PROGRAM), *args], env={k: v for k, v in env.items() if v is not None},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.server = PageServer()
        self.processes = []
        self.addCleanup(self.desktop.remove)
        self.addCleanup(self.server.close)
        self.addCleanup(self.stop_all)

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.communicate()

    def start(self, *args, env=None):
        """Starts the program; `env` adds to its environment, a None value takes a variable out."""
        process = self.desktop.start(self.server, *args, env=env)
        self.processes.append(process)
        return process

    def start_and_wait(self, *args, env=None):
        process = self.start(*args, env=env)
        self.server.wait_for(label="main", kind="ready")
        return process

    def value_of(self, label, command, args=None):
        answer = self.server.call(label, command, args)
        self.assertNotIn("error", answer, f"{command} failed")
        return answer

    def assert_clean_exit(self, process):
        out, err = process.communicate(timeout=15)
        self.assertEqual(process.returncode, 0, err.decode())
        self.assertEqual(self.desktop.log_events()[-1], "app.clean_shutdown")
        self.assertFalse((self.desktop.data_dir / "session-active").exists())


class FirstStart(ProgramTest):
    def test_a_fresh_account_gets_its_data_folder_and_the_panel(self):
        self.start_and_wait()
        data_dir = self.desktop.data_dir
        self.assertTrue((data_dir / "session-active").is_file())
        with self.desktop.database() as db:
            version = db.execute("SELECT value FROM app_meta WHERE key = 'schema_version'").fetchone()
        self.assertEqual(version, ("8",))
        log = self.desktop.log()
        self.assertEqual([line["event"] for line in log[:2]], ["app.session_started", "storage.startup_check"])
        self.assertEqual(log[0]["context"], {"previousExitUnclean": False, "version": VERSION})
        self.assertEqual(log[1]["context"], {"status": "healthy", "recoveredBackup": False,
                                             "quarantinedDatabase": False})

        # Records reach the page in their field order, and then the name of what was read.
        self.assertEqual(self.server.wait_for(kind="loaded")["keys"], [*SNAPSHOT_KEYS, "storedRevision"])
        health = self.value_of("main", "get_startup_health")
        self.assertEqual(health["keys"], ["previousExitUnclean", "databaseStatus", "recoveredBackup",
                                          "quarantinedDatabase", "legacyImportFailure", "unavailableShortcuts"])
        self.assertEqual(health["value"]["databaseStatus"], "healthy")

        # set_desktop_layer showed the panel, 480 x 680 by default.
        wait_until(lambda: visible_windows("待办"), what="the panel to show")
        metrics = self.value_of("main", "widget_metrics", {"label": "main"})
        self.assertEqual(metrics["keys"], METRICS_KEYS)
        self.assertEqual((metrics["value"]["width"], metrics["value"]["height"]), (480, 680))

    def test_docking_respects_the_panel_strut(self):
        self.start_and_wait()
        docked = self.value_of("main", "dock_window", {"label": "main", "expanded": True, "width": 480, "height": 2000})
        self.assertEqual(docked["keys"], METRICS_KEYS)
        metrics = docked["value"]
        self.assertEqual((metrics["workWidth"], metrics["workHeight"]), (WORK_WIDTH, WORK_HEIGHT))
        self.assertEqual((metrics["left"] + metrics["width"], metrics["top"], metrics["height"]),
                         (WORK_WIDTH, 0, WORK_HEIGHT))

    def test_collapse_snap_and_autostart_commands(self):
        self.start_and_wait()
        self.value_of("main", "dock_window", {"label": "main", "expanded": True, "width": 480, "height": 600})
        self.assertIsNone(self.value_of("main", "configure_window_policy",
                                        {"enabled": False, "expandedWidth": 480})["value"])
        self.assertFalse(self.value_of("main", "auto_collapse_window", {"label": "main", "enabled": False})["value"])
        self.assertIsNone(self.value_of("main", "snap_collapsed_window", {"label": "main"})["value"])
        metrics = self.value_of("main", "widget_metrics", {"label": "main"})["value"]
        self.assertEqual((metrics["width"], metrics["left"]), (58, WORK_WIDTH - 56))

        entry = self.desktop.home / ".config" / "autostart" / f"{IDENTIFIER}.desktop"
        self.assertFalse(self.value_of("main", "autostart_enabled")["value"])
        self.value_of("main", "set_autostart", {"enabled": True})
        self.assertIn(f"Exec={PROGRAM} --pinlet-autostart", entry.read_text())
        self.assertTrue(self.value_of("main", "autostart_enabled")["value"])

    def test_window_commands_refuse_what_they_cannot_do(self):
        self.start_and_wait()
        cases = [
            ("main", "quick_add_ready", {}, "无效的快速添加窗口"),
            ("main", "widget_metrics", {"label": "nowhere"}, "窗口不存在：nowhere"),
            ("main", "set_desktop_layer", {"enabled": "yes"},
             "invalid args `enabled` for command `set_desktop_layer`: expected a boolean, found string"),
        ]
        for label, command, args, error in cases:
            with self.subTest(command=command):
                self.assertEqual(self.server.call(label, command, args).get("error"), error)
        self.server.wait_for(label="quick-add", kind="ready")  # quick_add_ready from its own window


class StoredPlace(ProgramTest):
    def test_the_panel_starts_where_the_stored_settings_say(self):
        first = self.start_and_wait()
        snapshot = self.value_of("main", "load_snapshot")["value"]
        snapshot["settings"] = dict(snapshot["settings"] or {}, isCollapsed=True, expandedHeight=500,
                                    physicalLeft=100, physicalTop=50)
        self.value_of("main", "save_snapshot", {"snapshot": snapshot})
        first.send_signal(signal.SIGTERM)
        self.assert_clean_exit(first)

        self.server.reports.clear()
        self.start_and_wait()
        # The 56 px strip with its 2 px overhang beyond the work area's right edge; the window
        # manager may pull a newly shown window inside the screen, and the watcher puts it back.
        strip = (WORK_WIDTH - 56, 50, 58, 500)

        def placed():
            metrics = self.value_of("main", "widget_metrics", {"label": "main"})["value"]
            return (metrics["left"], metrics["top"], metrics["width"], metrics["height"]) == strip

        wait_until(placed, what=f"the strip at {strip}")


class StartHidden(ProgramTest):
    def test_an_autostart_with_start_hidden_stays_in_the_tray_until_its_icon_is_clicked(self):
        first = self.start_and_wait()
        snapshot = self.value_of("main", "load_snapshot")["value"]
        snapshot["settings"] = dict(snapshot["settings"] or {}, startHiddenToTray=True)
        self.value_of("main", "save_snapshot", {"snapshot": snapshot})
        first.send_signal(signal.SIGTERM)
        self.assert_clean_exit(first)

        self.server.reports.clear()
        self.start_and_wait("--pinlet-autostart")
        holds(lambda: visible_windows("待办") == [], WATCHER_TICKS_S, what="the hidden panel")
        x, y = wait_until(tray_icon_centre, what="the tray icon to dock")
        xdotool("mousemove", x, y, "click", 1)
        wait_until(lambda: visible_windows("待办"), what="the panel after a click on the tray icon")
        holds(lambda: visible_windows("待办"), WATCHER_TICKS_S, what="the shown panel")  # the watcher leaves it


class Shortcuts(ProgramTest):
    def test_quick_add_and_show_panel_shortcuts(self):
        self.start_and_wait()
        self.server.wait_for(label="quick-add", kind="ready")
        self.assertEqual(visible_windows("快速添加待办"), [])

        show_quick_add()  # the fixture page has no input to focus
        self.server.wait_for(label="quick-add", kind="event", name="quick-add-reset")
        self.server.wait_for(label="main", kind="event", name="quick-add-reset")

        self.value_of("main", "hide_main")
        wait_until(lambda: not visible_windows("待办"), what="the panel to hide")
        press("ctrl+shift+space")
        self.server.wait_for(label="main", kind="event", name="focus-draft")
        wait_until(lambda: visible_windows("待办"), what="the panel to come back")
        self.assertEqual(self.server.find(label="quick-add", kind="event", name="focus-draft"), [])


class SingleInstance(ProgramTest):
    def test_a_second_start_shows_the_panel_and_leaves(self):
        self.start_and_wait()
        self.value_of("main", "hide_main")
        wait_until(lambda: not visible_windows("待办"), what="the panel to hide")
        log_before = self.desktop.log()

        second = self.start()
        out, err = second.communicate(timeout=15)
        self.assertEqual((second.returncode, out, err), (0, b"", b""))
        wait_until(lambda: visible_windows("待办"), what="the panel to come back")
        self.assertEqual(self.desktop.log(), log_before)

    def test_idle_connections_hold_up_no_show_request(self):
        """Peers that connect and send nothing are read on the main loop alongside everything else:
        a show request behind ten of them is answered while they are still connected, and each
        is closed once its time is up."""
        self.start_and_wait()
        self.value_of("main", "hide_main")
        wait_until(lambda: not visible_windows("待办"), what="the panel to hide")
        socket_path = str(self.desktop.runtime / IDENTIFIER / "instance.sock")

        def connected():
            peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            peer.connect(socket_path)  # blocking, as a second start's: it waits while the backlog is full
            peer.settimeout(15)
            self.addCleanup(peer.close)
            return peer

        def closed_by_the_program(peer):
            return bool(select.select([peer], [], [], 0)[0]) and peer.recv(1) == b""

        idle = [connected() for _ in range(10)]
        asking = connected()
        asking.sendall(b"show\n")
        self.assertEqual(asking.recv(8), b"ok\n")
        self.assertEqual([closed_by_the_program(peer) for peer in idle], [False] * 10)
        wait_until(lambda: visible_windows("待办"), what="the panel to come back")
        wait_until(lambda: all(closed_by_the_program(peer) for peer in idle), what="the idle peers to be closed")


    def test_a_second_start_from_another_session_hands_over_to_the_program_on_its_data_folder(self):
        """The same home with another runtime folder (a second session of the person): the
        single-instance lock there is free, the data folder's is not."""
        self.start_and_wait()
        self.value_of("main", "hide_main")
        wait_until(lambda: not visible_windows("待办"), what="the panel to hide")
        log_before = self.desktop.log()
        other_runtime = self.desktop.home / "other-runtime"
        other_runtime.mkdir(mode=0o700)

        second = self.start(env={"XDG_RUNTIME_DIR": str(other_runtime)})
        out, err = second.communicate(timeout=15)
        self.assertEqual((second.returncode, out, err), (0, b"", b""))
        wait_until(lambda: visible_windows("待办"), what="the panel to come back")
        self.assertEqual(len(visible_windows("待办", only_visible=False)), 1)
        self.assertEqual(self.desktop.log(), log_before)
        self.assertEqual(list(other_runtime.iterdir()), [])

    def test_a_data_folder_held_by_a_program_out_of_reach_ends_a_second_start_untouched(self):
        """A program in another session whose show requests cannot be reached (its runtime folder
        went away) holds the data folder: a second start says so in Chinese and changes nothing."""
        first = self.start_and_wait()
        first.send_signal(signal.SIGTERM)
        self.assert_clean_exit(first)
        with (self.desktop.data_dir / "pinlet.lock").open("a+") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            lock.truncate(0)
            lock.write(f"{self.desktop.home / 'gone' / 'instance.sock'}\n")
            lock.flush()
            files_before = self.desktop.files()

            second = self.start()
            close_failure_window("data folder held out of reach")
            out, err = second.communicate(timeout=30)
            self.assertEqual(second.returncode, 1, err.decode())
            self.assertEqual(err.decode(), f"另一个待办正在使用这个数据文件夹，本次启动已取消：{self.desktop.data_dir}\n")
            self.assertEqual(self.desktop.files(), files_before)
            self.assertEqual(visible_windows("待办", only_visible=False), [])


class RuntimeFolder(ProgramTest):
    """A long home folder without a runtime directory: the runtime folder falls back to the
    cache folder, where the socket's path would not fit a socket address."""

    def setUp(self):
        super().setUp()
        long_base = Path(tempfile.mkdtemp(prefix="pinlet-long-")) / ("a-long-home-folder-" * 6)
        long_base.mkdir()
        self.addCleanup(shutil.rmtree, long_base.parent, True)
        self.desktop = Desktop(base=long_base)
        self.assertGreater(len(str(self.desktop.home / ".cache" / IDENTIFIER / "instance.sock")), 108)
        self.temporary = Path(tempfile.mkdtemp(prefix="pinlet-tmp-", dir="/tmp"))
        self.addCleanup(shutil.rmtree, self.temporary, True)
        self.env = {"XDG_RUNTIME_DIR": None, "TMPDIR": str(self.temporary)}
        self.socket_folder = self.temporary / f"{IDENTIFIER}-{os.getuid()}"

    def test_the_program_starts_with_a_short_private_socket_folder(self):
        self.start_and_wait(env=self.env)
        self.assertEqual(stat.S_IMODE(self.socket_folder.lstat().st_mode), 0o700)
        self.assertTrue(stat.S_ISSOCK((self.socket_folder / "instance.sock").lstat().st_mode))

        self.value_of("main", "hide_main")
        wait_until(lambda: not visible_windows("待办"), what="the panel to hide")
        second = self.start(env=self.env)
        out, err = second.communicate(timeout=15)
        self.assertEqual((second.returncode, out, err), (0, b"", b""))
        wait_until(lambda: visible_windows("待办"), what="the panel to come back")

    def test_a_link_in_place_of_the_socket_folder_is_not_followed(self):
        elsewhere = self.temporary / "elsewhere"
        elsewhere.mkdir(mode=0o755)
        self.socket_folder.symlink_to(elsewhere)
        process = self.start(env=self.env)
        close_failure_window("a link in place of the socket folder")
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 1, err.decode())
        self.assertEqual(err.decode(), f"待办无法启动：运行文件夹 {self.socket_folder} 不是当前用户自己的文件夹\n")
        self.assertEqual(list(elsewhere.iterdir()), [])
        self.assertEqual(stat.S_IMODE(elsewhere.stat().st_mode), 0o755)


class StartupFailures(ProgramTest):
    """A start that cannot take its data folder says why in one Chinese line on the standard
    error stream, and in a window, since a start from the menu or at log-in has no terminal."""

    def test_each_refused_data_folder_shows_why_in_a_window(self):
        lock = self.desktop.data_dir / "pinlet.lock"
        cases = [
            ("a folder in place of the lock file", lambda: lock.mkdir(), "（这是文件夹，不是文件）"),
            ("a link in place of the lock file", lambda: lock.symlink_to(self.desktop.home / "elsewhere"),
             "（链接层级过多，或不允许经由链接）"),
            ("a FIFO in place of the lock file", lambda: os.mkfifo(lock), "（参数无效）"),
            ("a read-only data folder", lambda: mount_tmpfs(self, self.desktop.data_dir, "ro,size=64k"),
             "（文件系统为只读）"),
        ]
        for name, plant, reason in cases:
            with self.subTest(name):
                shutil.rmtree(self.desktop.data_dir, ignore_errors=True)
                self.desktop.data_dir.mkdir(parents=True, exist_ok=True)
                plant()
                process = self.start()
                close_failure_window(name)
                out, err = process.communicate(timeout=30)
                self.assertEqual(process.returncode, 1, err.decode())
                line = err.decode()
                self.assertTrue(line.startswith("待办初始化失败：无法初始化运行状态：无法") and line.endswith(f"{reason}\n"),
                                line)
                self.assertEqual(visible_windows("待办", only_visible=False), [])


class Quitting(ProgramTest):
    def test_a_termination_signal_quits_through_the_page(self):
        process = self.start_and_wait()
        process.send_signal(signal.SIGTERM)
        self.server.wait_for(label="main", kind="event", name="request-app-quit")
        self.assert_clean_exit(process)

    def test_the_tray_menus_quit_asks_the_page_to_quit(self):
        process = self.start_and_wait()
        quit_from_tray()
        self.server.wait_for(label="main", kind="event", name="request-app-quit")
        self.assert_clean_exit(process)

    def test_closing_the_panel_asks_the_page_to_quit(self):
        process = self.start_and_wait()
        window = wait_until(lambda: visible_windows("待办"), what="the panel")[0]
        xdotool("windowactivate", "--sync", window)
        press("alt+F4")
        self.server.wait_for(label="main", kind="event", name="request-app-quit")
        self.assert_clean_exit(process)

    def test_a_killed_run_is_reported_at_the_next_start(self):
        first = self.start_and_wait()
        first.kill()
        first.communicate()
        self.assertTrue((self.desktop.data_dir / "session-active").exists())

        self.server.reports.clear()
        self.start_and_wait()
        health = self.value_of("main", "get_startup_health")["value"]
        self.assertTrue(health["previousExitUnclean"])
        started = [line for line in self.desktop.log() if line["event"] == "app.session_started"]
        self.assertEqual([line["context"]["previousExitUnclean"] for line in started], [False, True])


class PageText(ProgramTest):
    def test_half_a_surrogate_pair_from_the_page_is_stored_as_a_replacement_character(self):
        self.start_and_wait()
        snapshot = self.value_of("main", "load_snapshot")["value"]
        todo_list = next(board["id"] for board in snapshot["categories"] if board["kind"] == 1)
        # A text cut inside an emoji, as a page's UTF-16 slice leaves it, in a title and a step.
        todo = {"id": "a" * 32, "title": "一" * 119 + "\ud83d", "categoryId": todo_list,
                "createdAt": "2026-12-01T09:00:00.000", "steps": [{"id": "s", "title": "\ude00步骤"}]}
        snapshot["todos"] = [todo]
        self.value_of("main", "save_snapshot", {"snapshot": snapshot})
        with self.desktop.database() as db:
            (title, steps), = db.execute("SELECT title, steps_json FROM todos").fetchall()
        self.assertEqual((title, json.loads(steps)[0]["title"]), ("一" * 119 + "\ufffd", "\ufffd步骤"))
        todo["title"] = "下一次保存"
        self.value_of("main", "save_snapshot", {"snapshot": snapshot})
        with self.desktop.database() as db:
            self.assertEqual(db.execute("SELECT title FROM todos").fetchall(), [("下一次保存",)])


class Recovery(ProgramTest):
    def test_a_damaged_database_is_quarantined_and_the_newest_backup_restored(self):
        first = self.start_and_wait()
        backup = Path(self.value_of("main", "backup_now")["value"])
        listed = self.value_of("main", "list_backups")["value"]  # the reports keep the page's key order
        self.assertEqual([list(info) for info in listed], [["name", "createdAt", "sizeBytes", "automatic"]])
        first.send_signal(signal.SIGTERM)
        self.assert_clean_exit(first)
        database = self.desktop.data_dir / "pinlet.db"
        database.write_bytes(b"this is not a database" * 100)

        self.server.reports.clear()
        self.start_and_wait()
        health = self.value_of("main", "get_startup_health")["value"]
        self.assertEqual((health["databaseStatus"], health["recoveredBackup"]), ("restored_backup", backup.name))
        quarantined = Path(health["quarantinedDatabase"])
        self.assertEqual(quarantined.parent, self.desktop.data_dir / "recovery")
        self.assertEqual((quarantined / "pinlet.db").read_bytes(), b"this is not a database" * 100)
        with self.desktop.database() as db:
            self.assertEqual(db.execute("SELECT value FROM app_meta WHERE key = 'schema_version'").fetchone(), ("8",))


if __name__ == "__main__":
    unittest.main()
