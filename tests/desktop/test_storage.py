"""The program's files as an unlucky person meets them: a start after damage to pinlet.db or its
companions, and who may read what the program writes."""

import contextlib
import os
import shutil
import sqlite3
import stat
import unittest

from tests.desktop.harness import IDENTIFIER, DesktopTest, quit_from_tray, wait_until


class DamagedFiles(DesktopTest):
    def prepare_damage(self):
        """A person's data as a crash leaves it: "已保存" in pinlet.db since a clean quit, then
        "未保存" only in the -wal of a run that was killed. Returns copies of both states."""
        program = self.start_ready()
        program.add_todo("已保存")
        wait_until(lambda: self.titles() == ["已保存"], what="the first to-do to be stored")
        quit_from_tray()
        self.assert_clean_exit(program)
        clean = self.account.home / "after-clean-quit"
        shutil.copytree(self.account.data_dir, clean)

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

        def folder_for_database(data):
            backup = data / "backups" / "pinlet-20261201-090000-000.db"
            backup.parent.mkdir(exist_ok=True)
            shutil.copy(clean / "pinlet.db", backup)
            for name in ("pinlet.db", "pinlet.db-wal", "pinlet.db-shm"):
                (data / name).unlink()
            (data / "pinlet.db").mkdir()

        # (case, state to start from, damage, whether another program keeps the -shm in use,
        #  the start's status and restored file, the to-dos shown after it)
        cases = [
            ("random -wal, its -shm in use", crashed, random_wal, True, ("restored_backup", "pinlet.db"), ["已保存"]),
            ("random -wal, no -shm", crashed, without_shm(random_wal), False, ("healthy", None), ["已保存"]),
            ("truncated -wal, its -shm in use", crashed, truncated_wal, True, ("restored_backup", "pinlet.db"), None),
            ("truncated -wal, no -shm", crashed, without_shm(truncated_wal), False, ("healthy", None), None),
            ("a folder in place of pinlet.db", crashed, folder_for_database, False,
             ("restored_backup", "pinlet-20261201-090000-000.db"), ["已保存"]),
            ("pinlet.db copied alone after a clean quit", clean, lambda data: None, False, ("healthy", None),
             ["已保存"]),
        ]
        for name, state, damage, shm_in_use, (status, restored), titles in cases:
            with self.subTest(name), contextlib.ExitStack() as holder:
                self.new_account()
                data = self.account.data_dir
                shutil.copytree(state, data)
                if shm_in_use:  # a database browser left open, say: the -shm stays trusted
                    reader = holder.enter_context(contextlib.closing(sqlite3.connect(data / "pinlet.db")))
                    reader.execute("SELECT COUNT(*) FROM todos").fetchall()
                damage(data)
                before = {p.name: p.read_bytes() for p in data.glob("pinlet.db*") if p.is_file()}
                program = self.start()
                holder.callback(program.kill)
                program.wait_for_panel()
                program.screenshot(f"damaged-start {name}")
                check = [line["context"] for line in self.account.log() if line["event"] == "storage.startup_check"][-1]
                self.assertEqual(check["status"], status)
                self.assertEqual(check["recoveredBackup"], restored is not None)
                wait_until(lambda: self.titles() if titles is None else self.titles() == titles,
                           what=f"the to-dos {titles}")
                self.assertIn("已保存", self.titles())
                quarantined = list((data / "recovery").glob("corrupt-*")) if (data / "recovery").exists() else []
                self.assertEqual(len(quarantined), int(status != "healthy"))
                for moved in quarantined:  # the damaged files, as they were
                    self.assertEqual({n: (moved / n).read_bytes() for n in before}, before)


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
        modes = {path: stat.S_IMODE(path.lstat().st_mode)
                 for root in (self.account.data_dir, cache) for path in (root, *root.rglob("*")) if not path.is_symlink()}
        self.assertIn(self.account.database_path, modes)
        self.assertIn(self.account.data_dir / "logs" / "pinlet.log", modes)
        self.assertEqual({str(path): oct(mode) for path, mode in modes.items() if mode & 0o077}, {})


if __name__ == "__main__":
    unittest.main()
