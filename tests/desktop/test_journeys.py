"""A person's stories across the panel, on the real program: each a short walk with its checks at
the end, read from pinlet.db, the notification service and the screen."""

import contextlib
import datetime
import json
import shutil
import sqlite3
import subprocess
import unittest
from pathlib import Path

from tests.desktop.harness import (PANEL_TITLE, QUICK_ADD_TITLE, DesktopTest, choose_file, clipboard, is_viewable,
                                   open_file_chooser, open_quick_add, press, type_text, visible_windows, wait_until)

# Points in the panel at 480x680, measured once in the page's browser preview, with two to-dos
# due today: the first row's check box, the scope tab "本周", the week's report entry above its
# list, and the report's "复制内容".
FIRST_CHECK_BOX = (90, 194)
WEEK_TAB = (150, 79)
WEEK_REPORT_ENTRY = (268, 204)
COPY_REPORT = (403, 592)
# With three to-dos due today: the titles of the first and the third row. The rail's "+", below
# the first run's note tab and "归档". A note's text area: a point inside, and a strip across its
# left border, where the focus ring shows.
FIRST_ROW_TITLE = (200, 194)
THIRD_ROW_TITLE = (200, 278)
RAIL_ADD_NOTE = (28, 198)
NOTE_TEXT_LEFT_EDGE = (60, 300, 20, 1)

# Tab stops of the settings' "数据" page, counted from its tab in the page's order (the other
# tabs are reached by arrows, not Tab): "立即备份", "导出通用 JSON", two more buttons, the backup
# schedule, "刷新", then each listed backup's "恢复" / "导出" / "删除", the JSON import mode and
# "导入 JSON".
BACKUP_NOW = 1
EXPORT_JSON = 2
FIRST_RESTORE_FROM_BACKUP_NOW = 6
IMPORT_MODE_WITHOUT_BACKUPS = 7


def day_key(day):
    return day.isoformat()


def tab(times):
    press(*["Tab"] * times)


def open_data_settings(program):
    """The settings' "数据" page by keyboard: the title bar's menu opens on its first item, "设置"
    is its last but one, and the dialog opens on its first tab, two above "数据"."""
    program.focus()
    program.open_menu()
    press("End", "Up", "Return", "Down", "Down")


def quick_add(text):
    open_quick_add()
    type_text(text)
    press("Return")  # adds and closes


class FirstRun(DesktopTest):
    def test_the_panel_shows_runs_the_guide_and_turns_a_typed_line_into_a_to_do(self):
        program = self.start()
        program.wait_for_panel(timeout=30)  # the page shows it once ready, no shortcut needed
        self.assertEqual(program.geometry()[2:], (480, 680))
        self.assertIs(self.account.settings().get("onboardingCompleted"), False)
        program.screenshot("first-run-guide")

        program.focus()  # the panel shows without taking the focus; the person clicks into it
        press("Escape")  # finishes the guide for good
        wait_until(lambda: self.account.settings().get("onboardingCompleted") is True, what="the guide to finish")

        program.add_todo("明天 下午3点 开会 !高 #工作")
        tomorrow = day_key(datetime.date.today() + datetime.timedelta(days=1))
        wait_until(lambda: "开会" in self.titles(), what="the typed to-do to be stored")
        (todo,) = [t for t in self.account.todos("id", "title", "due_date", "remind_at", "priority")
                   if t["title"] == "开会"]
        self.assertEqual((todo["due_date"], todo["remind_at"], todo["priority"]),
                         (f"{tomorrow}T00:00:00", f"{tomorrow}T15:00:00.000", 3))
        tags = self.account.query("SELECT t.name FROM todo_tags l JOIN tags t ON t.id = l.tag_id WHERE l.todo_id = ?",
                                  todo["id"])
        self.assertEqual(tags, [("工作",)])


class QuickAdd(DesktopTest):
    def test_a_line_typed_in_the_quick_add_window_reaches_the_list(self):
        self.start_ready()
        quick_add("后天 买牛奶 !中")
        wait_until(lambda: "买牛奶" in self.titles(), what="the quick-added to-do")
        (todo,) = [t for t in self.account.todos("title", "due_date", "priority") if t["title"] == "买牛奶"]
        after_tomorrow = day_key(datetime.date.today() + datetime.timedelta(days=2))
        self.assertEqual((todo["due_date"], todo["priority"]), (f"{after_tomorrow}T00:00:00", 2))
        wait_until(lambda: not visible_windows(QUICK_ADD_TITLE), what="the quick-add window to close")
        self.assertTrue(visible_windows(PANEL_TITLE))


class Reminders(DesktopTest):
    def test_a_reminder_due_while_hidden_to_the_tray_reaches_the_notification_service(self):
        if self.notifications.path is None:
            self.skipTest("the test desktop runs without a notification service")
        program = self.start_ready()
        program.add_todo("1分钟后 喝水")
        wait_until(lambda: "喝水" in self.titles(), what="the to-do with its reminder")
        press("ctrl+shift+h")  # hide to the tray
        wait_until(lambda: not visible_windows(PANEL_TITLE), what="the panel to hide")
        received = self.notifications.wait_for(timeout=90, summary="待办提醒")
        self.assertEqual(received["body"], "喝水\n打开待办可完成或稍后处理")
        wait_until(lambda: self.account.query("SELECT reminder_fired FROM todos WHERE title = '喝水'") == [(1,)],
                   what="the reminder to be stored as fired")



class DaysUse(DesktopTest):
    def done(self):
        return {row["title"]: row["is_done"] for row in self.account.todos("title", "is_done")}

    def test_quick_add_from_another_program_complete_undo_and_the_week_report_copied(self):
        program = self.start_ready()
        program.add_todo("整理桌面")
        wait_until(lambda: "整理桌面" in self.titles(), what="the first to-do")

        # Another program has the focus when the next thing comes to mind.
        other = subprocess.Popen(["xmessage", "-title", "别的程序", "别的程序"], stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        program.focus(wait_until(lambda: visible_windows("别的程序"), what="the other program")[0])
        quick_add("今天 回电话 !高")
        wait_until(lambda: "回电话" in self.titles(), what="the quick-added to-do")
        self.assertEqual(self.account.query("SELECT priority FROM todos WHERE title = '回电话'"), [(3,)])

        program.focus()
        program.click(*FIRST_CHECK_BOX)
        (completed,) = wait_until(lambda: [t for t, d in self.done().items() if d], what="a completed to-do")
        press("ctrl+z")  # the completion's undo, while its notice shows
        wait_until(lambda: not any(self.done().values()), what=f"“{completed}” open again")

        program.click(*WEEK_TAB)
        program.click(*WEEK_REPORT_ENTRY)
        program.click(*COPY_REPORT)
        wait_until(lambda: (clipboard() or "").startswith("本周待办归纳"), what="the copied week report")
        report = clipboard()
        self.assertIn("○ 整理桌面", report)
        self.assertIn("○ 回电话", report)
        self.assertTrue(report.endswith("完成 0 / 2"), report)


class DaysNotesAndTemplates(DesktopTest):
    def test_a_new_note_board_keeps_its_text_across_a_restart(self):
        program = self.start_ready()
        before = program.pixels()
        program.click(*RAIL_ADD_NOTE)
        program.wait_for_redraw(before, share=0.1, what="the new-note dialog")  # its suggested name selected
        type_text("读书笔记")
        edge = program.pixels(box=NOTE_TEXT_LEFT_EDGE)
        press("Return")  # creates the board and opens it, its text taking the typing
        (board,) = wait_until(lambda: self.account.query("SELECT id FROM categories WHERE title = '读书笔记'"),
                              what="the new note board")
        program.wait_for_redraw(edge, box=NOTE_TEXT_LEFT_EDGE, what="the note's text in place of the dialog")
        lines = ["第一章：习惯", "每天读二十页 ✓"]
        type_text(lines[0])
        press("Return")  # a line break in the text xdotool types never reaches the web view
        type_text(lines[1])
        text = "\n".join(lines)
        content = lambda: self.account.query("SELECT content FROM categories WHERE id = ?", board[0])
        wait_until(lambda: content() == [(text,)], what="the note's text in pinlet.db")
        program.stop()

        again = self.start()
        again.wait_for_panel()
        self.assertEqual(content(), [(text,)])
        self.assertEqual(self.account.settings().get("activeCategoryId"), board[0], "the note still open")

    def test_rows_reordered_by_drag_and_a_template_used_for_a_to_do(self):
        self.become_returning()
        self.account.seed_todos_due_today(*((title, None) for title in ["买菜", "写周报", "跑步"]))
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            db.execute("INSERT INTO todo_templates (id, name, title, notes, priority, tag_ids_json, steps_json,"
                       " due_offset_days, created_at, updated_at, sort_order) VALUES (?, '每周复盘', '本周复盘',"
                       " '周五下班前', 2, '[]', ?, 1, '2026-12-01T09:00:00.000', '2026-12-01T09:00:00.000', 0)",
                       ("f" * 32, json.dumps([{"id": "e" * 32, "title": "整理记录", "isDone": False}])))
        program = self.start()
        program.wait_for_panel()

        program.drag(FIRST_ROW_TITLE, THIRD_ROW_TITLE)  # "买菜" onto "跑步"'s place
        order = lambda: [t["title"] for t in self.account.todos("title")]
        wait_until(lambda: order() == ["写周报", "跑步", "买菜"], what="the dragged order in pinlet.db")
        self.assertEqual([t["sort_order"] for t in self.account.todos("sort_order")], [0, 1, 2])

        # The title bar's menu, "待办模板" three above its last item; the manager opens on its
        # list, the focus on "新建", followed by "×" and the card's "编辑", "删除" and "使用".
        program.focus()
        program.open_menu()
        before = program.pixels()
        press("End", "Up", "Up", "Up", "Return")
        program.wait_for_redraw(before, share=0.1, what="the template manager")
        tab(4)
        press("Return")
        made = lambda: self.account.query("SELECT priority, notes, due_date, steps_json FROM todos"
                                          " WHERE title = '本周复盘'")
        ((priority, notes, due, steps),) = wait_until(made, what="the to-do made from the template")
        tomorrow = day_key(datetime.date.today() + datetime.timedelta(days=1))
        self.assertEqual((priority, notes, due), (2, "周五下班前", f"{tomorrow}T00:00:00"))
        (step,) = json.loads(steps)
        self.assertEqual(step["title"], "整理记录")
        self.assertNotEqual(step["id"], "e" * 32, "a step of its own, not the template's")


class Safety(DesktopTest):
    def test_a_restored_backup_brings_back_the_data_it_holds(self):
        program = self.start_ready()
        program.add_todo("备份前的待办")
        wait_until(lambda: self.titles() == ["备份前的待办"], what="the first to-do")
        open_data_settings(program)
        tab(BACKUP_NOW)
        press("Return")
        backups = self.account.data_dir / "backups"
        (backup,) = wait_until(lambda: list(backups.glob("*.db")), what="the manual backup")

        # The data changes from the quick-add window while the settings stay open. Its to-do
        # reaches the page after the refreshed backup list, so once it is stored the list is in.
        quick_add("备份后的待办")
        wait_until(lambda: "备份后的待办" in self.titles(), what="the quick-added to-do")
        program.focus()  # back to the settings, the focus still on "立即备份"
        tab(FIRST_RESTORE_FROM_BACKUP_NOW)
        shade = program.shade()
        press("Return")
        program.accept_question(shade)
        wait_until(lambda: self.titles() == ["备份前的待办"], what="the backup's data")
        self.assertEqual(len(list(backups.glob("*.db"))), 2, "a safety backup of the replaced data")

        # The page holds the restored data: its next save keeps it.
        press("Escape")
        program.add_todo("恢复后的待办")
        wait_until(lambda: "恢复后的待办" in self.titles(), what="a to-do after the restore")
        self.assertCountEqual(self.titles(), ["备份前的待办", "恢复后的待办"])
        self.assertIn(backup.name, [path.name for path in backups.glob("*.db")])

    def test_an_export_imported_into_a_fresh_home_by_merge_and_by_replace(self):
        program = self.start_ready()
        for line in ("导出的待办 #搬家", "第二件 #搬家"):
            program.add_todo(line)
        wait_until(lambda: {"导出的待办", "第二件"} <= set(self.titles()), what="the to-dos to export")
        open_data_settings(program)
        tab(EXPORT_JSON)
        press("Return")
        (exported,) = wait_until(lambda: list((self.account.data_dir / "exports").glob("*.json")), what="the export")
        exported_ids = {t["title"]: t["id"] for t in json.loads(exported.read_text())["todos"]}
        program.stop()

        def import_export(program, mode):
            """Imports the export, brought over to this home, from the data page by keyboard."""
            carried = Path(shutil.copy(exported, self.account.home))
            open_data_settings(program)
            tab(IMPORT_MODE_WITHOUT_BACKUPS)
            if mode == "replace":
                press("Down", "Return")  # opens the list at "替换全部", below "合并（当前优先）", and chooses it
            tab(1)  # "导入 JSON"
            shade = program.shade()
            press("Return")
            choose_file(program, carried)
            if mode == "replace":
                program.accept_question(shade)

        def keyboard_back_on_import(program):
            """The keyboard is still on "导入 JSON": Return opens the chooser again once the page has
            taken the import in (until then the button is disabled and a Return does nothing)."""
            chooser = open_file_chooser(program)
            press("Escape")
            wait_until(lambda: not is_viewable(chooser) and program.is_active(),
                       what="the chooser closed, the panel active")

        def tag_links():
            return self.account.query("SELECT t.title, g.name FROM todo_tags l JOIN todos t ON t.id = l.todo_id"
                                      " JOIN tags g ON g.id = l.tag_id ORDER BY t.title")

        # Merged into a home that holds one of the exported to-dos, renamed since, and a tag of the
        # same name: the stored to-do wins the clash of ids, the other joins, its tag folded in.
        self.new_account()  # the exporting account stays until the test ends
        self.become_returning()
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as db, db:
            (board,) = db.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
            db.execute("INSERT INTO todos (id, title, is_done, created_at, reminder_fired, notes, sort_order, priority,"
                       " category_id) VALUES (?, '改过名的待办', 0, '2026-12-01T09:00:00.000', 0, '', 0, 0, ?)",
                       (exported_ids["导出的待办"], board))
        program = self.start()
        program.wait_for_panel()
        program.add_todo("新家的待办 #搬家")
        wait_until(lambda: "新家的待办" in self.titles(), what="the fresh home's to-do")
        import_export(program, "merge")
        wait_until(lambda: "第二件" in self.titles(), what="the merged to-do")
        self.assertCountEqual(self.titles(), ["改过名的待办", "新家的待办", "第二件"])
        self.assertEqual(self.account.query("SELECT title FROM todos WHERE id = ?", exported_ids["导出的待办"]),
                         [("改过名的待办",)])
        self.assertEqual(self.account.query("SELECT name FROM tags"), [("搬家",)])
        self.assertEqual(tag_links(), [("新家的待办", "搬家"), ("第二件", "搬家")])
        self.assertEqual(len(list((self.account.data_dir / "backups").glob("*.db"))), 1, "a safety backup")

        keyboard_back_on_import(program)

        # Replacing: exactly the file's to-dos, the replaced one kept in the safety backup.
        self.new_account()
        program = self.start_ready()
        program.add_todo("被替换的待办")
        wait_until(lambda: "被替换的待办" in self.titles(), what="the to-do to be replaced")
        import_export(program, "replace")
        wait_until(lambda: "被替换的待办" not in self.titles(), what="the file's data")
        self.assertEqual({t["title"]: t["id"] for t in self.account.todos("title", "id")}, exported_ids)
        self.assertEqual(tag_links(), [("导出的待办", "搬家"), ("第二件", "搬家")])
        (safety,) = (self.account.data_dir / "backups").glob("*.db")
        with contextlib.closing(sqlite3.connect(f"file:{safety}?mode=ro", uri=True)) as db, db:
            self.assertEqual(db.execute("SELECT title FROM todos").fetchall(), [("被替换的待办",)])
        keyboard_back_on_import(program)


if __name__ == "__main__":
    unittest.main()
