"""A start on a data folder whose parts are not the program's own: links to folders and files
elsewhere, another program's database, another database's log, an empty database, a folder in
place of a file."""

import contextlib
import os
import shutil
import sqlite3

from tests.desktop.harness import DesktopTest, wait_until

BACKUP = "pinlet-20261201-090000-000.db"


def contents_under(folder):
    """Every entry under `folder` with the bytes of each file (a link as its target's name)."""
    found = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            elif os.path.isfile(path):
                with open(path, "rb") as file:
                    found[key] = ("file", file.read())
            else:
                found[key] = ("folder", None)
    return found


def another_programs_database(path):
    with contextlib.closing(sqlite3.connect(path)) as db, db:
        db.execute("CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT)")
        db.execute("INSERT INTO photos (path) VALUES ('a.jpg')")


def another_databases_log(database, folder):
    """The -wal of another copy of `database` whose to-dos were changed, as a run on it that never
    closed left it."""
    path = folder / "other.db"
    shutil.copy(database, path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA wal_autocheckpoint=0")
    with db:
        db.execute("UPDATE todos SET title = '别人的待办'")
    log = (folder / "other.db-wal").read_bytes()
    db.close()
    return log


class DataFolderParts(DesktopTest):
    def prepare(self):
        """A person's data folder after a clean quit, "已保存" stored, with a backup of it beside."""
        clean = self.copy_after_clean_quit()
        (clean / "backups").mkdir(exist_ok=True)
        shutil.copy(clean / "pinlet.db", clean / "backups" / BACKUP)
        return clean

    def test_each_start_sets_aside_what_is_not_its_own_and_touches_nothing_elsewhere(self):
        clean = self.prepare()
        scratch = self.account.home / "scratch"
        scratch.mkdir()
        foreign_log = another_databases_log(clean / "pinlet.db", scratch)

        def linked_folder(name, *files):
            def layout(data, elsewhere):
                if (data / name).exists():
                    shutil.rmtree(data / name)
                (elsewhere / name).mkdir()
                for file in files:
                    (elsewhere / name / file).write_bytes(b"someone else's")
                (data / name).symlink_to(elsewhere / name)
            return layout

        def linked_marker(data, elsewhere):
            (elsewhere / "notes.txt").write_bytes(b"someone else's")
            (data / "session-active").symlink_to(elsewhere / "notes.txt")

        def damaged_with_linked_recovery(data, elsewhere):
            linked_folder("recovery", "notes.txt")(data, elsewhere)
            (data / "pinlet.db").write_bytes(os.urandom(8192))

        def database_linked_elsewhere(data, elsewhere):
            another_programs_database(elsewhere / "photos.db")
            (data / "pinlet.db").unlink()
            (data / "pinlet.db").symlink_to(elsewhere / "photos.db")

        def another_programs_database_in_place(data, elsewhere):
            (data / "pinlet.db").unlink()
            another_programs_database(data / "pinlet.db")

        def foreign_log_after_clean_exit(data, elsewhere):
            (data / "pinlet.db-wal").write_bytes(foreign_log)

        def folder_for_shm(data, elsewhere):
            (data / "pinlet.db-shm").mkdir()

        def empty_database(data, elsewhere):
            (data / "pinlet.db").write_bytes(b"")

        def with_daily_backups(data, elsewhere):
            with contextlib.closing(sqlite3.connect(data / "pinlet.db")) as db, db:
                db.execute("UPDATE app_settings SET json = json_set(json, '$.backupSchedule', 'daily',"
                           " '$.backupRetention', 1) WHERE id = 1")
            linked_folder("backups", "pinlet-auto-20261101-090000-000.db", "pinlet-auto-20261102-090000-000.db",
                          BACKUP + ".partial")(data, elsewhere)

        # (case, layout, the start's status, the file put in place)
        cases = [
            ("restore-temp a link", linked_folder("restore-temp", "photo.jpg"), "healthy", None),
            ("backups a link, a backup due", with_daily_backups, "healthy", None),
            ("exports a link", linked_folder("exports", "pinlet-1.json.partial"), "healthy", None),
            ("the session marker a link", linked_marker, "healthy", None),
            ("recovery a link, pinlet.db damaged", damaged_with_linked_recovery, "restored_backup", BACKUP),
            ("pinlet.db a link to another program's database", database_linked_elsewhere, "restored_backup", BACKUP),
            ("pinlet.db another program's database", another_programs_database_in_place, "restored_backup", BACKUP),
            ("another database's -wal after a clean exit", foreign_log_after_clean_exit, "restored_backup",
             "pinlet.db"),
            ("a folder named pinlet.db-shm", folder_for_shm, "restored_backup", "pinlet.db"),
            ("an empty pinlet.db beside a backup", empty_database, "restored_backup", BACKUP),
        ]
        for name, layout, status, restored in cases:
            with self.subTest(name):
                self.new_account()
                data = self.account.data_dir
                elsewhere = self.account.home / "elsewhere"
                elsewhere.mkdir()
                shutil.copytree(clean, data)
                layout(data, elsewhere)
                before = contents_under(elsewhere)
                program = self.start()
                program.wait_for_panel(timeout=60)
                program.screenshot(f"data-folder {name}")
                check = [line["context"] for line in self.account.log() if line["event"] == "storage.startup_check"][-1]
                self.assertEqual((check["status"], check["recoveredBackup"]), (status, restored is not None))
                wait_until(lambda: self.titles() == ["已保存"], what="only the person's own to-do")
                quarantined = list((data / "recovery").glob("corrupt-*")) if (data / "recovery").exists() else []
                self.assertEqual(len(quarantined), int(status != "healthy"))

                program.add_todo("之后")
                wait_until(lambda: sorted(self.titles()) == sorted(["已保存", "之后"]), what="the next edit to be stored")
                program.kill()
                self.assertEqual(contents_under(elsewhere), before)
                for part in ("backups", "exports", "restore-temp", "recovery", "session-active"):
                    self.assertFalse((data / part).is_symlink(), part)
