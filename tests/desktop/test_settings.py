"""The settings dialog in the real program, reached and used by keyboard as a person without a
mouse would: backups, a JSON import and a database restore through the desktop's file chooser,
and the autostart switch."""

import contextlib
import json
import sqlite3
import unittest

from tests.desktop.harness import (DesktopTest, choose_file, clipboard, mount_tmpfs, open_file_chooser, press,
                                   set_clipboard, wait_until)

# The dialog's focus order: the close button, the five page tabs, then the page's own controls.
TABS = ["通用", "行为", "数据", "反馈", "关于"]
DIALOG_BODY = (40, 120, 400, 480)  # the settings dialog's page, from the panel's top-left corner
COPY_PENDING = "(the dialog's text not copied yet)"


class SettingsDialog(DesktopTest):
    def open_settings(self, program, page="通用"):
        """Chooses "设置" in the title bar's menu and moves to `page`, leaving the focus on its tab."""
        program.open_menu()
        press("End", "Up")  # "设置" stands just before "退出", the menu's last item
        before = program.pixels(box=DIALOG_BODY)
        press("Return")
        program.wait_for_redraw(before, box=DIALOG_BODY, what="the settings dialog")
        if page != TABS[0]:
            before = program.pixels(box=DIALOG_BODY)
            press(*["Down"] * TABS.index(page))
            program.wait_for_redraw(before, box=DIALOG_BODY, what=f"the page {page}")

    def tab_to_page_control(self, steps):
        """From the page's tab, the focus moves to the page's `steps`-th control: the other tabs are
        reached by arrows, not Tab."""
        press(*["Tab"] * steps)

    def screen_text(self):
        """The dialog's text as a person selecting all of it would copy it. Waits for this copy to
        land, so that it cannot overwrite what is put on the clipboard next (a path to paste)."""
        set_clipboard(COPY_PENDING)
        press("ctrl+a", "ctrl+c")
        return wait_until(lambda: (text := clipboard()) != COPY_PENDING and text, what="the dialog's text copied")

    def backups(self):
        folder = self.account.data_dir / "backups"
        return sorted(p.name for p in folder.glob("*.db")) if folder.exists() else []

    def test_backing_up_now_stores_a_file_and_lists_it(self):
        program = self.start_ready()
        self.open_settings(program, "数据")
        self.tab_to_page_control(1)  # "立即备份"
        press("Return")
        (name,) = wait_until(self.backups, what="the backup file")
        text = wait_until(lambda: (t := self.screen_text()) and "备份完成：" in t and t, what="the status line",
                          interval=0.3)
        self.assertIn(f"备份完成：{self.account.data_dir / 'backups' / name}", text)
        self.assertIn("共 1 份", text)
        self.assertIn("手动/安全备份", text)

    def wait_for_text(self, part):
        seen = [""]

        def shown():
            seen[0] = self.screen_text()
            return part in seen[0] and seen[0]
        try:
            return wait_until(shown, what=f"the text {part}", interval=0.3)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the page shows: {seen[0]!r}") from None

    def test_an_export_on_a_full_disk_fails_and_leaves_no_file(self):
        program = self.start_ready()
        exports = self.account.data_dir / "exports"
        mount_tmpfs(self, exports, "size=16k")
        with contextlib.suppress(OSError), (exports / "filler").open("wb") as filler:
            while True:
                filler.write(b"x" * 4096)
                filler.flush()
        self.open_settings(program, "数据")
        self.tab_to_page_control(2)  # "导出通用 JSON"
        press("Return")
        self.assertIn("文件错误：磁盘空间不足", self.wait_for_text("文件错误："))
        self.assertEqual([p.name for p in exports.iterdir()], ["filler"])

    def test_a_json_file_replaces_the_data_through_the_file_chooser(self):
        program = self.start_ready()
        program.add_todo("draft to replace")
        wait_until(lambda: self.titles() == ["draft to replace"], what="the typed to-do to be stored")
        todo_list = "c" * 32
        exported = {
            "schemaVersion": 8,
            "categories": [{"id": todo_list, "title": "待办", "kind": 1}],
            "todos": [{"id": "a" * 32, "title": "导入一", "createdAt": "2026-12-01T09:00:00.000", "categoryId": todo_list},
                      {"id": "b" * 32, "title": "导入二", "createdAt": "2026-12-01T09:00:01.000", "categoryId": todo_list,
                       "sortOrder": 1}],
        }
        # Where the program's own exports go, and where its chooser opens for a JSON import.
        source = self.account.data_dir / "exports" / "export.json"
        source.parent.mkdir(exist_ok=True)
        source.write_text(json.dumps(exported, ensure_ascii=False))

        self.open_settings(program, "数据")
        self.tab_to_page_control(7)  # the "JSON 方式" select, after the actions, schedule and refresh
        press("Down", "Return")  # opens its list at "替换全部", which Return chooses
        shade = program.shade()
        press("Tab", "Return")  # "导入 JSON" opens the file chooser
        self.assertEqual(choose_file(program, source.name), "选择要导入的 JSON 文件")
        program.accept_question(shade)  # the panel takes the focus back for the replace question
        wait_until(lambda: self.account.todos("id", "title") == [{"id": t["id"], "title": t["title"]}
                                                                 for t in exported["todos"]],
                   what="the stored to-dos to be the file's")
        self.assertEqual(len(self.backups()), 1, "one safety backup before the replace")

    def test_hostile_json_files_are_refused_in_chinese_and_a_hostile_tag_colour_is_replaced(self):
        program = self.start_ready()
        program.add_todo("kept through refusals")
        wait_until(lambda: self.titles() == ["kept through refusals"], what="the typed to-do to be stored")
        board = "c" * 32
        hostile_tag = {"id": "d" * 32, "name": "外来", "color": "url(https://example.invalid/x.png)"}
        files = [
            ("deep.json", "[" * 10_000 + "]" * 10_000, "导入文件格式不正确：层级嵌套超过 126 层"),
            ("typed.json", json.dumps({"categories": [{"id": board, "kind": "一"}]}, ensure_ascii=False),
             '导入文件格式不正确：有一项应为整数，却是文本 "一"'),
            ("empty.json", json.dumps({"todos": []}), "导入数据无效：缺少分类数据"),
            ("tagged.json", json.dumps({"categories": [{"id": board, "title": "待办", "kind": 1}],
                                        "tags": [hostile_tag]},
                                       ensure_ascii=False),
             "数据合并完成；ID 冲突时保留了当前版本"),
        ]
        self.open_settings(program, "数据")
        self.tab_to_page_control(8)  # "导入 JSON", after the actions, schedule, refresh and mode
        for name, text, status in files:
            source = self.account.home / name
            source.write_text(text)
            open_file_chooser(program)  # Return on "导入 JSON", once the last import has let it go
            choose_file(program, source)
            self.wait_for_text(status)
            if name != "tagged.json":
                self.assertEqual(self.titles(), ["kept through refusals"], name)
                self.assertEqual(self.backups(), [], f"no safety backup for the refused {name}")
        self.assertEqual(self.account.query("SELECT name, color FROM tags"), [("外来", "#E8734A")])

    def test_a_database_file_near_the_size_limit_replaces_the_data_through_the_file_chooser(self):
        program = self.start_ready()
        program.add_todo("draft to replace")
        wait_until(lambda: self.titles() == ["draft to replace"], what="the typed to-do to be stored")
        source = self.account.home / "large.db"
        with contextlib.closing(sqlite3.connect(self.account.database_path)) as live, contextlib.closing(sqlite3.connect(source)) as copy, live, copy:
            live.backup(copy)
        restored = [(f"{n:032x}", f"恢复 {n}") for n in range(2_500)]
        with contextlib.closing(sqlite3.connect(source)) as copy, copy:
            (category,) = copy.execute("SELECT id FROM categories WHERE kind = 1").fetchone()
            copy.execute("DELETE FROM todos")
            copy.executemany(
                "INSERT INTO todos (id, title, is_done, created_at, reminder_fired, notes, sort_order, priority,"
                " category_id) VALUES (?, ?, 0, '2026-12-01T09:00:00.000', 0, ?, ?, 0, ?)",
                [(id, title, "记" * 4_000, n, category) for n, (id, title) in enumerate(restored)])
        self.assertGreater(source.stat().st_size, 29 * 1024 * 1024)  # the limit is 32 MiB

        self.open_settings(program, "数据")
        self.tab_to_page_control(9)  # "恢复 .db 备份", after "导入 JSON"
        shade = program.shade()
        press("Return")
        self.assertEqual(choose_file(program, source), "选择要恢复的 .db 备份")
        program.accept_question(shade)
        wait_until(lambda: self.account.todos("id", "title") == [{"id": id, "title": title} for id, title in restored],
                   timeout=60, what="the stored to-dos to be the file's")
        (notes,) = self.account.query("SELECT notes FROM todos WHERE id = ?", restored[-1][0])[0]
        self.assertEqual(notes, "记" * 4_000)
        self.assertEqual(len(self.backups()), 1, "one safety backup before the restore")

    def test_the_autostart_switch_writes_and_removes_the_autostart_entry(self):
        program = self.start_ready()
        entry = self.account.home / ".config" / "autostart" / "app.pinlet.panel.desktop"
        self.open_settings(program)
        self.tab_to_page_control(1)  # "开机自动启动"
        press("space")
        wait_until(entry.exists, what="the autostart entry")
        self.assertIn("--pinlet-autostart", next(line for line in entry.read_text().splitlines()
                                                  if line.startswith("Exec=")))
        wait_until(lambda: self.account.settings().get("autoStart") is True, what="the stored switch")

        def switched_off():
            try:
                text = entry.read_text()
            except FileNotFoundError:  # read once: the program may remove the entry between two looks
                return True
            return "Hidden=true" in text or "X-GNOME-Autostart-enabled=false" in text

        press("space")
        wait_until(switched_off, what="the entry to be switched off")
        wait_until(lambda: self.account.settings().get("autoStart") is False, what="the stored switch")


if __name__ == "__main__":
    unittest.main()
