/*
 * Runs the data-directory commands through a CommandHarness, which provides a fresh temporary data
 * directory with an open database and the same dispatcher the shell uses. Each test then checks
 * both the JSON answer and the files left under backups, exports and restore-temp. Data is seeded
 * with harness.store before a call and read back with harness.stored afterwards, both under the
 * storage lock. The folder tests put a script named xdg-open first on PATH, so the arguments and
 * exit status of the opener can be checked. TearDown restores PATH.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "data_dir_fixture.hpp"
#include "storage/first_run.hpp"
#include "storage/record_json.hpp"

namespace pinlet::commands {
namespace {

namespace fs = std::filesystem;
using pinlet::testing::CommandHarness;
using pinlet::testing::entry_count;
using pinlet::testing::read_text;
using pinlet::testing::TempDir;
using pinlet::testing::write_text;
using shell::Json;

storage::AppSnapshot snapshot_with_todo(const std::string& title) {
  storage::AppSnapshot s = storage::default_snapshot();
  s.todos.resize(1);
  s.todos[0].id = "todo-" + title;
  s.todos[0].title = title;
  s.todos[0].category_id = s.categories[0].id;
  return s;
}

std::vector<std::string> titles(const Json& snapshot) {
  std::vector<std::string> out;
  for (const auto& todo : snapshot.at("todos")) out.push_back(todo.at("title"));
  return out;
}

class DataCommands : public ::testing::Test {
 protected:
  fs::path backups() const { return harness.data_dir() / "backups"; }
  // Returns only the file name, because the other backup commands take names inside the backups
  // folder. On failure it records the error and returns an empty name.
  std::string backup_now() {
    auto made = harness.call("backup_now");
    EXPECT_TRUE(made) << made.error();
    return fs::path(made.value_or("").get<std::string>()).filename();
  }

  CommandHarness harness;
};

TEST_F(DataCommands, DataDirectoryIsThePathAsText) {
  EXPECT_EQ(harness.call("data_directory"), Json(harness.data_dir().string()));
}

TEST_F(DataCommands, BackupNowAndListBackups) {
  harness.store(snapshot_with_todo("一"));
  const std::string name = backup_now();
  EXPECT_TRUE(name.starts_with("pinlet-") && name.ends_with(".db")) << name;
  // Only the manual backup just made exists, so the listing has exactly one entry, with automatic
  // false.
  auto listed = harness.call("list_backups");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["name"], name);
  EXPECT_EQ((*listed)[0]["automatic"], false);
  EXPECT_GT((*listed)[0]["sizeBytes"].get<std::uint64_t>(), 0u);
}

TEST_F(DataCommands, RestoreBringsBackTheBackupAndKeepsTheDataBeforeInANewBackup) {
  harness.store(snapshot_with_todo("旧"));
  const std::string name = backup_now();
  harness.store(snapshot_with_todo("新"));

  auto restored = harness.call("restore_backup", {{"name", name}});
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(titles(*restored), std::vector<std::string>{"旧"});
  EXPECT_EQ((*restored)["schemaVersion"], 8);
  EXPECT_EQ(harness.stored().todos[0].title, "旧");
  // Two backups exist: the one from backup_now and one the restore makes of the data it replaced.
  // The restore also leaves restore-temp empty.
  EXPECT_EQ(entry_count(backups()), 2u);
  EXPECT_EQ(entry_count(harness.data_dir() / "restore-temp"), 0u);
}

TEST_F(DataCommands, RestoreRefusesBadNamesAndBadFilesWithoutChangingAnything) {
  harness.store(snapshot_with_todo("留"));
  write_text(backups() / "broken.db", "not a database at all, but long enough to look like a header....");
  // Names with either kind of separator are refused, even "../backups/broken.db", which points at
  // a real file. So are names without the .db ending and names of absent files. Each refusal
  // echoes the name as given.
  const std::pair<std::string, std::string> cases[] = {
      {"..\\broken.db", "备份文件无效：..\\broken.db"},
      {"../backups/broken.db", "备份文件无效：../backups/broken.db"},
      {"broken", "备份文件无效：broken"},
      {"missing.db", "备份文件无效：missing.db"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(harness.call("restore_backup", {{"name", name}}).error(), text);

  // A valid name of a file that is not a database reaches the database layer, so its refusal
  // carries the database-error prefix. The single backup entry and the unchanged to-do show that
  // nothing was written.
  auto broken = harness.call("restore_backup", {{"name", "broken.db"}});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("数据库错误：")) << broken.error();
  EXPECT_EQ(entry_count(backups()), 1u);
  EXPECT_EQ(harness.stored().todos[0].title, "留");
}

TEST_F(DataCommands, RestoreWithoutNameIsRejectedBeforeAnythingRuns) {
  auto rejected = harness.call("restore_backup");
  ASSERT_FALSE(rejected);
  EXPECT_NE(rejected.error().find("name"), std::string::npos);
  EXPECT_EQ(entry_count(backups()), 0u);
}

TEST_F(DataCommands, DeleteAndExportBackups) {
  // Writing "stale" over the exported copy and exporting again shows that a second export
  // overwrites the existing file.
  const std::string name = backup_now();
  auto exported = harness.call("export_backup", {{"name", name}});
  ASSERT_TRUE(exported) << exported.error();
  const fs::path copy = exported->get<std::string>();
  EXPECT_EQ(copy, harness.data_dir() / "exports" / name);
  write_text(copy, "stale");
  ASSERT_TRUE(harness.call("export_backup", {{"name", name}}));
  EXPECT_EQ(read_text(copy), read_text(backups() / name));

  // Making the backup read-only shows that deletion does not need write permission. A second
  // delete then finds no file.
  fs::permissions(backups() / name, fs::perms::owner_read);
  EXPECT_EQ(harness.call("delete_backup", {{"name", name}}), Json(nullptr));
  EXPECT_FALSE(fs::exists(backups() / name));
  EXPECT_EQ(harness.call("delete_backup", {{"name", name}}).error(), "备份文件无效：" + name);
}

TEST_F(DataCommands, ExportJsonWritesTheStoredSnapshotIndented) {
  storage::AppSnapshot s = storage::default_snapshot();
  harness.store(s);
  auto exported = harness.call("export_json");
  ASSERT_TRUE(exported) << exported.error();
  const fs::path file = exported->get<std::string>();
  EXPECT_EQ(file.parent_path(), harness.data_dir() / "exports");
  EXPECT_TRUE(file.filename().string().starts_with("pinlet-"));
  // Only the length is compared, because the timestamp in the name differs on every run.
  EXPECT_EQ(file.filename().string().size(), std::string("pinlet-20260101-120000-000.json").size());

  const std::string text = read_text(file);
  // The file equals the stored snapshot serialized with indent 2 and has no trailing newline after
  // the closing brace.
  EXPECT_EQ(text, storage::serialize_app_snapshot(harness.stored(), 2));
  EXPECT_TRUE(text.starts_with("{\n  \"schemaVersion\": 8,\n  \"todos\": [],\n"));
  EXPECT_TRUE(text.ends_with("}"));
}

// Opening folders goes through xdg-open on PATH; a stub records what it was given.
class FolderCommands : public DataCommands {
 protected:
  void SetUp() override {
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script writes its argument count and first argument, joined by '|', to xdg-open.args
    // beside itself, because $0 is its own path.
    write_text(bin_.path() / "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.args\"\n");
    fs::permissions(bin_.path() / "xdg-open", fs::perms::owner_all);
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  void use_stub() { ::setenv("PATH", (bin_.path().string() + ":" + saved_path_).c_str(), 1); }

  // The opener can finish after the command answers. This polls up to 200 × 10 ms for the record,
  // waits 20 ms more for the write to end, then removes the record so the next call starts clean.
  std::string opened_with() {
    const fs::path args = bin_.path() / "xdg-open.args";
    for (int i = 0; i < 200 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string text = read_text(args);
    fs::remove(args);
    return text;
  }

  TempDir bin_;
  std::string saved_path_;
};

TEST_F(FolderCommands, OpenFoldersInTheFileManager) {
  use_stub();
  EXPECT_EQ(harness.call("open_data_directory"), Json(nullptr));
  EXPECT_EQ(opened_with(), "1|" + harness.data_dir().string());
  EXPECT_EQ(harness.call("open_export_directory"), Json(nullptr));
  // The exports folder is created before it is opened.
  EXPECT_TRUE(fs::is_directory(harness.data_dir() / "exports"));
  EXPECT_EQ(opened_with(), "1|" + (harness.data_dir() / "exports").string());
}

// Both folders' answers wait for the opener, on the main loop, and carry its exit status.
TEST_F(FolderCommands, OpeningAFolderAnswersWithTheOpenersExitStatus) {
  use_stub();
  for (auto [command, failed] : {std::pair{"open_data_directory", "无法打开数据目录："},
                                 std::pair{"open_export_directory", "无法打开导出目录："}}) {
    SCOPED_TRACE(command);
    // A 0.2 s sleep lets the test see that start returns unanswered; the answer arrives only once
    // wait iterates the main loop.
    write_text(bin_.path() / "xdg-open", "#!/bin/sh\nsleep 0.2\nexit 0\n");
    auto pending = harness.start(command);
    EXPECT_FALSE(pending.answered()) << "the call returned before the opener ended";
    EXPECT_EQ(pending.wait(), Json(nullptr));

    write_text(bin_.path() / "xdg-open", "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(harness.call(command).error(), std::string(failed) + "打开程序以退出码 3 结束");
    write_text(bin_.path() / "xdg-open", "#!/bin/sh\nkill -9 $$\n");
    EXPECT_EQ(harness.call(command).error(), std::string(failed) + "打开程序被信号 9 终止");
  }
}

TEST_F(FolderCommands, MissingFileManagerIsReported) {
  ::setenv("PATH", bin_.path().string().c_str(), 1);
  // With PATH holding only this emptied folder, no opener can be found.
  fs::remove(bin_.path() / "xdg-open");
  EXPECT_EQ(harness.call("open_data_directory").error(), "无法打开数据目录：找不到打开程序 xdg-open");
  EXPECT_EQ(harness.call("open_export_directory").error(), "无法打开导出目录：找不到打开程序 xdg-open");
}

}  // namespace
}  // namespace pinlet::commands
