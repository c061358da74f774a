"""Files from outside as a hostile or unlucky person brings them: a database or JSON file chosen in
the data page, the previous version's data folder beside the program, and a pinlet.db holding
what an earlier version let in. None may replace the data with something that no save takes,
nor keep the program from starting; the next edit is always stored."""

import contextlib
import json
import os
import shutil
import sqlite3
import stat
import unittest

from tests.desktop import test_settings
from tests.desktop.engine import EngineTest, free_port
from tests.desktop.harness import PROGRAM, DesktopTest, Program, choose_file, open_file_chooser, press, quit_from_tray, wait_until

NESTED_126 = "[" * 126 + "]" * 126


def chosen_file(path):
    """The file made ready to be chosen: the web view refuses to read a chosen file whose
    modification time it reads back otherwise than it noted it ("The object can not be found
    here."), which a time finer than a microsecond can make it do; whole seconds read back the same."""
    stamp = int(path.stat().st_mtime)
    os.utime(path, (stamp, stamp))
    return path


class HostileFiles(DesktopTest):  # a page the driver runs opens no file chooser
    # The data page as a keyboard user reaches it.
    open_settings = test_settings.SettingsDialog.open_settings
    tab_to_page_control = test_settings.SettingsDialog.tab_to_page_control
    screen_text = test_settings.SettingsDialog.screen_text
    wait_for_text = test_settings.SettingsDialog.wait_for_text
    backups = test_settings.SettingsDialog.backups

    def database_file(self, name, damage):
        """A copy of the live pinlet.db holding one to-do of its own, with `damage` (SQL) done to it."""
        path = self.account.home / name
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as live, \
                contextlib.closing(sqlite3.connect(path)) as copy:
            live.backup(copy)
            (board,) = copy.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
            with copy:
                copy.execute("DELETE FROM todos")
                copy.execute("INSERT INTO todos (id, title, is_done, created_at, reminder_fired, notes, sort_order,"
                             " priority, category_id) VALUES (?, '外来', 0, '2026-12-01T09:00:00.000', 0, '', 0, 0, ?)",
                             ("e" * 32, board))
                copy.executescript(damage)
        return chosen_file(path)

    def test_files_beyond_what_a_save_takes_are_refused_in_chinese_and_replace_nothing(self):
        program = self.start_ready()
        program.add_todo("保留")
        wait_until(lambda: self.titles() == ["保留"], what="the typed to-do to be stored")
        board = self.account.query("SELECT id FROM categories WHERE kind = 1")[0][0]
        many = self.account.home / "many.json"
        many.write_text(json.dumps({"categories": [{"id": board, "title": "待办", "kind": 1}],
                                    "todos": [{"title": f"{n}"} for n in range(200_000)]}))
        chosen_file(many)
        self.assertLess(many.stat().st_size, 4 * 1024 * 1024)
        databases = [
            (self.database_file("deep.db", f"UPDATE app_settings SET json = '{NESTED_126}'"),
             "备份文件无效：设置的嵌套层级超过 125 层"),
            (self.database_file("order.db", "UPDATE todos SET sort_order = 9223372036854775807"),
             "备份文件无效：数值 9223372036854775807 超出可保存的范围（sortOrder）"),
            (self.database_file("width.db", "UPDATE categories SET float_width = 9e999"),
             "备份文件无效：数值不是有限数（floatWidth）"),
        ]

        self.open_settings(program, "数据")
        self.tab_to_page_control(8)  # "导入 JSON", after the actions, schedule, refresh and mode
        open_file_chooser(program)
        choose_file(program, many)
        self.wait_for_text("导入数据无效：待办不能超过 10 万条")
        press("Tab")  # "恢复 .db 备份"
        for path, refusal in databases:
            with self.subTest(path.name):
                shade = program.shade()
                open_file_chooser(program)
                choose_file(program, path)
                program.accept_question(shade)
                self.wait_for_text(refusal)
                self.assertEqual(self.titles(), ["保留"])
                self.assertEqual(self.backups(), [], "no safety backup for a refused file")
        press("Escape")  # the settings dialog closes

        program.add_todo("之后")
        wait_until(lambda: set(self.titles()) == {"之后", "保留"}, what="the next edit to be stored")
        quit_from_tray()
        self.assert_clean_exit(program)

    def test_stored_values_beyond_what_a_save_takes_reach_the_page_within_it_and_edits_are_stored(self):
        self.become_returning()
        self.account.seed_todos(1, title="旧")
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            settings = json.loads(db.execute("SELECT json FROM app_settings").fetchone()[0])
            db.execute("UPDATE app_settings SET json = ?",
                       (json.dumps(settings)[:-1] + ', "deep": ' + "[" * 127 + "]" * 127 + "}",))
            db.execute("UPDATE todos SET sort_order = 9223372036854775807")
        program = self.start()
        program.wait_for_panel()
        program.add_todo("新")
        wait_until(lambda: set(self.titles()) == {"旧 1", "新"}, what="the edit to be stored")
        stored = self.account.settings()
        self.assertTrue(stored["onboardingCompleted"])
        self.assertLessEqual(json.dumps(stored["deep"]).count("["), 124)
        self.assertEqual(self.account.query("SELECT max(sort_order) FROM todos"), [(2 ** 53 - 1,)])
        self.assertEqual(program.stop(), 0, "SIGTERM ends the program once every edit is stored")


class PreviousVersionFiles(EngineTest):
    def start_beside(self, folder):
        """The program run from a folder of its own, with the previous version's `data` beside it."""
        binary = self.account.home / "bin" / "pinlet"
        binary.parent.mkdir()
        shutil.copy2(PROGRAM, binary)
        shutil.copytree(folder, binary.parent / "data")
        address = f"127.0.0.1:{free_port()}"
        program = Program(self.account, env={"PINLET_TEST_AUTOMATION": address}, program=binary)
        program.automation_address = address
        self.programs.append(program)
        return program

    def test_files_that_fail_to_import_stay_untouched_and_the_program_starts_and_says_why(self):
        tags = [{"id": "a" * 32, "name": "Work"}, {"id": "b" * 32, "name": "work"}]
        cases = [
            ("tags differing only in case", {"todos.json": b"[]", "tags.json": json.dumps(tags).encode()},
             "tags.json：标签“Work”与“work”只有大小写不同"),
            ("nested deeper than 128 levels", {"todos.json": b"[" * 129 + b"]" * 129},
             "todos.json：层级嵌套超过 128 层"),
            ("not UTF-8", {"todos.json": '[{"title": "旧"}]'.encode("gbk")}, "todos.json：不是 UTF-8 文本"),
        ]
        for name, files, why in cases:
            with self.subTest(name):
                self.new_account()
                folder = self.account.home / "previous"
                folder.mkdir()
                for file, content in files.items():
                    (folder / file).write_bytes(content)
                program = self.start_beside(folder)
                program.wait_for_panel()
                page = self.page(program)
                health = page.read("return window.__PINLET_SHELL__.invoke('get_startup_health')")
                self.assertIn(why, health["legacyImportFailure"])  # what the start-up notice says
                program.screenshot(f"previous version's files {name}")
                copied = self.account.home / "bin" / "data"
                self.assertEqual({p.name: p.read_bytes() for p in copied.iterdir()}, files)
                self.assertEqual(self.account.query("SELECT value FROM app_meta WHERE key = 'legacy_imported'"), [])
                self.assertEqual(list(self.account.data_dir.glob("legacy-backup-*")), [])

                program.focus()
                press("Escape")  # the first-run guide, which holds the focus, ends
                program.add_todo("照常")
                wait_until(lambda: self.titles() == ["照常"], what="the first edit to be stored")

    def test_copies_of_the_imported_files_are_for_the_user_alone(self):
        folder = self.account.home / "previous"
        folder.mkdir()
        (folder / "todos.json").write_text(json.dumps([{"id": "c" * 32, "title": "旧待办"}]))
        (folder / "todos.json").chmod(0o644)
        program = self.start_beside(folder)
        program.wait_for_panel()
        wait_until(lambda: self.titles() == ["旧待办"], what="the imported to-do")
        (copies,) = self.account.data_dir.glob("legacy-backup-*")
        self.assertEqual(oct(stat.S_IMODE((copies / "todos.json").stat().st_mode)), oct(0o600))


class FirstRun(EngineTest):
    def test_the_first_run_note_is_stored_and_comes_back_after_a_restart(self):
        program = self.start_panel()
        wait_until(lambda: self.account.query("SELECT count(*) FROM categories") == [(2,)],
                   what="the first save")
        notes = self.account.query("SELECT id, title, content FROM legacy_notes")
        self.assertEqual(len(notes), 1)
        quit_from_tray()
        self.assert_clean_exit(program)
        program = self.start_ready()  # past the first-run guide, which holds the focus
        program.add_todo("重启后")
        wait_until(lambda: self.titles() == ["重启后"], what="the edit after the restart")
        self.assertEqual(self.account.query("SELECT id, title, content FROM legacy_notes"), notes)


if __name__ == "__main__":
    unittest.main()
