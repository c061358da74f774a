"""The program's files as an unlucky person meets them: a start after damage to pinlet.db or its
companions, and who may read what the program writes."""

import contextlib
import os
import shutil
import sqlite3
import stat
import unittest

from tests.desktop.engine import EngineTest
from tests.desktop.harness import IDENTIFIER, DesktopTest, mount_tmpfs, quit_from_tray, wait_until


class DamagedFiles(DesktopTest):
    def prepare_damage(self):
        """A person's data as a crash leaves it: "已保存" in pinlet.db since a clean quit, then
        "未保存" only in the -wal of a run that was killed. Returns copies of both states."""
        clean = self.copy_after_clean_quit()
        program = self.start_panel()
        program.add_todo("未保存")
        wait_until(lambda: sorted(self.titles()) == sorted(["已保存", "未保存"]), what="the second to-do to be stored")
        program.kill()
        crashed = self.account.home / "after-kill"
        shutil.copytree(self.account.data_dir, crashed)
        return clean, crashed

    def test_each_damaged_start_keeps_or_recovers_the_data_and_says_so(self):
        clean, crashed = self.prepare_damage()
        self.assertTrue((crashed / "pinlet.db-wal").stat().st_size and (crashed / "pinlet.db-shm").exists())
        self.assertFalse((clean / "pinlet.db-wal").exists())

        def random_wal(data):
            wal = data / "pinlet.db-wal"
            wal.write_bytes(os.urandom(wal.stat().st_size))

        def truncated_wal(data):
            wal = data / "pinlet.db-wal"
            os.truncate(wal, wal.stat().st_size // 2 + 100)

        def without_shm(damage):
            def damaged(data):
                (data / "pinlet.db-shm").unlink()
                damage(data)
            return damaged

        def folder_for_wal(data):
            (data / "pinlet.db-wal").unlink()
            (data / "pinlet.db-wal").mkdir()

        def folder_for_database(data):
            backup = data / "backups" / "pinlet-20261201-090000-000.db"
            backup.parent.mkdir(exist_ok=True)
            shutil.copy(clean / "pinlet.db", backup)
            for name in ("pinlet.db", "pinlet.db-wal", "pinlet.db-shm"):
                (data / name).unlink()
            (data / "pinlet.db").mkdir()

        # (case, state to start from, damage, the start's status and the file put in place, the
        #  to-dos shown after it: at least the one stored before the clean quit)
        cases = [
            ("random -wal", crashed, random_wal, "healthy", None),
            ("random -wal, no -shm", crashed, without_shm(random_wal), "healthy", None),
            ("truncated -wal", crashed, truncated_wal, "healthy", None),
            ("truncated -wal, no -shm", crashed, without_shm(truncated_wal), "healthy", None),
            ("a folder in place of the -wal", crashed, folder_for_wal, "restored_backup", "pinlet.db"),
            ("a folder in place of pinlet.db", crashed, folder_for_database, "restored_backup",
             "pinlet-20261201-090000-000.db"),
            ("pinlet.db copied alone after a clean quit", clean, lambda data: None, "healthy", None),
        ]
        for name, state, damage, status, restored in cases:
            with self.subTest(name):
                self.new_account()
                data = self.account.data_dir
                shutil.copytree(state, data)
                damage(data)
                before = {p.name: p.read_bytes() for p in data.glob("pinlet.db*") if p.is_file()}
                program = self.start()
                program.wait_for_panel()
                program.screenshot(f"damaged-start {name}")
                check = [line["context"] for line in self.account.log() if line["event"] == "storage.startup_check"][-1]
                self.assertEqual((check["status"], check["recoveredBackup"]), (status, restored is not None))
                wait_until(lambda: "已保存" in self.titles(), what="the to-do stored before the clean quit")
                quarantined = list((data / "recovery").glob("corrupt-*")) if (data / "recovery").exists() else []
                self.assertEqual(len(quarantined), int(status != "healthy"))
                for moved in quarantined:  # the damaged files, as they were
                    self.assertEqual({n: (moved / n).read_bytes() for n in before}, before)
                program.kill()


class RepairedAtStart(DesktopTest):
    def test_what_the_page_repairs_on_loading_is_stored_as_it_shows_it(self):
        """The save back after the load sends the repaired records and the dropped ids alone."""
        self.become_returning()
        self.account.seed_todos(3)
        stamp = "2026-12-01T09:00:00.000"
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            (board,) = db.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
            db.execute("INSERT INTO categories (id, title, kind, sort_order, content, created_at, updated_at,"
                       " is_floating, float_width, float_height, is_float_pinned, is_archived)"
                       " VALUES ('second-board', '旧待办', 1, 5, '', ?, ?, 0, 300, 340, 1, 0)", (stamp, stamp))
            db.execute("INSERT INTO todos (id, title, is_done, created_at, reminder_fired, notes, sort_order, priority,"
                       " category_id) VALUES ('moved', '搬家', 0, ?, 0, '', 9, 0, 'second-board')", (stamp,))
            db.execute("INSERT INTO todo_templates (id, name, title, notes, priority, tag_ids_json, steps_json,"
                       " created_at, updated_at, sort_order) VALUES ('blank', ' ', '无名', '', 0, '[]', '[]', ?, ?, 0)",
                       (stamp, stamp))
        self.start_panel()
        stored = lambda: (self.account.query("SELECT id FROM categories WHERE kind = 1"),
                          self.account.query("SELECT DISTINCT category_id FROM todos"),
                          self.account.query("SELECT id FROM todo_templates"))
        wait_until(lambda: stored() == ([(board,)], [(board,)], []), what="the repairs in pinlet.db")
        self.assertEqual(self.account.query("SELECT count(*) FROM todos"), [(4,)])


class UnwritableBackups(EngineTest):
    def test_a_backups_folder_that_cannot_be_written_fails_each_save_and_says_why(self):
        self.become_returning(backupSchedule="daily")  # the next save makes an automatic backup
        mount_tmpfs(self, self.account.data_dir / "backups", "ro,size=64k")
        program = self.start()
        program.wait_for_panel()
        program.add_todo("备份失败")
        wait_until(lambda: self.titles() == ["备份失败"], what="the to-do to be stored all the same")
        page = self.page(program)
        shown = wait_until(lambda: page.read("return document.querySelector('.error-toast')?.textContent"),
                           what="the save's error")
        self.assertEqual(shown, "文件错误：文件系统为只读")
        self.assertIn("storage.save_failed", self.account.log_events())
        self.assertEqual(self.account.query("SELECT value FROM app_meta WHERE key = 'last_auto_backup'"), [])
        program.screenshot("unwritable backups")


class PrivateFiles(DesktopTest):
    def test_what_the_program_writes_only_its_user_may_read(self):
        previous = os.umask(0o022)  # a session that lets others read new files
        self.addCleanup(os.umask, previous)
        self.become_returning(backupSchedule="daily")
        # Folders left open to others (by an earlier version, by hand) are closed at the next start.
        (self.account.data_dir / "backups").mkdir()
        for folder in (self.account.data_dir, self.account.data_dir / "backups", self.account.data_dir / "logs"):
            folder.chmod(0o755)
        program = self.start()
        program.wait_for_panel()
        program.add_todo("私人")
        wait_until(lambda: self.titles() == ["私人"], what="the to-do to be stored")
        wait_until(lambda: list((self.account.data_dir / "backups").glob("pinlet-auto-*.db")),
                   what="the automatic backup")
        quit_from_tray()
        self.assert_clean_exit(program)

        cache = self.account.home / ".cache" / IDENTIFIER
        def file_modes():
            try:
                return {path: stat.S_IMODE(path.lstat().st_mode) for root in (self.account.data_dir, cache)
                        for path in (root, *root.rglob("*")) if not path.is_symlink()}
            except FileNotFoundError:  # the web process, still ending, removed one of its files
                return None
        modes = wait_until(file_modes, what="the files to hold still")
        self.assertIn(self.account.database_path, modes)
        self.assertIn(self.account.data_dir / "logs" / "pinlet.log", modes)
        self.assertEqual({str(path): oct(mode) for path, mode in modes.items() if mode & 0o077}, {})


if __name__ == "__main__":
    unittest.main()
