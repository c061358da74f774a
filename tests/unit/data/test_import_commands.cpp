/*
 * Tests the import commands on a harness seeded with stored_data before each test. import_snapshot
 * replaces the stored data with a JSON snapshot, or merges into it. import_database takes a whole
 * database file as bytes, and import_legacy_data reads an old data folder. Each success must leave
 * exactly one new backup of the earlier data, which newest_backup reads back through
 * validate_database_file. Each refusal must leave the data, the backups folder, restore-temp and
 * any import- temporary file untouched.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data_dir_fixture.hpp"
#include "snapshot_fixtures.hpp"
#include "storage/backups.hpp"
#include "storage/first_run.hpp"
#include "storage/outside_database.hpp"
#include "storage/record_json.hpp"
#include "storage/snapshot_rules.hpp"
#include "storage/sqlite.hpp"

namespace pinlet::commands {
namespace {

namespace fs = std::filesystem;
using namespace storage::testing;
using pinlet::testing::CommandHarness;
using pinlet::testing::entry_count;
using pinlet::testing::read_text;
using pinlet::testing::refusal_of;
using pinlet::testing::TempDir;
using pinlet::testing::write_text;
using shell::Json;
using storage::AppSnapshot;
using storage::NoteRecord;
using storage::QuickAddPreset;
using storage::SavedFilter;
using storage::TodoRecord;
using storage::TodoTemplate;

// Serializes with the storage serializer, so the tests send the JSON shape the program writes and
// can compare answers with stored data.
Json as_json(const AppSnapshot& s) { return Json::parse(storage::serialize_app_snapshot(s)); }

// Stored: the to-do board "board", a note board, the to-do "kept" tagged "work", settings.
AppSnapshot stored_data() {
  AppSnapshot s = minimal_snapshot();
  s.categories.push_back(board("note", 0));
  s.tags = {tag("work", "work")};
  TodoRecord kept = todo("kept");
  kept.title = "stored";
  kept.tag_ids = {"work"};
  s.todos = {kept};
  s.settings = {{"themeId", "stored-theme"}, {"activeCategoryId", "board"}};
  return s;
}

// Shares only the id "kept" with the stored data, so replace and merge differ there. Its tag
// "Work" differs from the stored "work" only by case, and its to-do board has another id.
AppSnapshot incoming_data() {
  AppSnapshot s;
  s.categories = {board("their-board"), board("their-note", 0)};
  s.tags = {tag("their-work", "Work"), tag("fresh", "新")};
  TodoRecord clash = todo("kept", "their-board");
  clash.title = "incoming";
  TodoRecord added = todo("added", "their-board");
  added.tag_ids = {"their-work", "fresh"};
  s.todos = {clash, added};
  s.settings = {{"themeId", "their-theme"}};
  return s;
}

class ImportCommands : public ::testing::Test {
 protected:
  void SetUp() override { harness.store(stored_data()); }
  std::size_t backup_count() { return entry_count(harness.data_dir() / "backups"); }

  // The newest manual backup holds the data as it was before the import.
  AppSnapshot newest_backup() {
    auto listed = storage::scan_backups(harness.data_dir());
    auto snapshot = storage::validate_database_file(harness.data_dir(), harness.data_dir() / "backups" / listed->at(0).name);
    EXPECT_TRUE(snapshot);
    return snapshot.value_or(AppSnapshot{});
  }

  CommandHarness harness;
};

TEST_F(ImportCommands, ReplaceTakesTheSnapshotAfterTheRulesAndBacksUpFirst) {
  auto answer = harness.call("import_snapshot", {{"snapshot", as_json(incoming_data())}, {"merge", false}});
  ASSERT_TRUE(answer) << answer.error();
  AppSnapshot stored = harness.stored();
  ASSERT_EQ(stored.todos.size(), 2u);
  // Replace takes the incoming "kept", and every to-do points at the incoming board.
  EXPECT_EQ(std::ranges::find(stored.todos, std::string("kept"), &TodoRecord::id)->title, "incoming");
  for (const auto& t : stored.todos) EXPECT_EQ(t.category_id, "their-board");
  EXPECT_EQ(stored.tags.size(), 2u);
  // The stored settings are dropped. activeCategoryId, absent from the incoming settings, is
  // filled with the incoming board.
  EXPECT_EQ(stored.settings, (nlohmann::json{{"activeCategoryId", "their-board"}, {"themeId", "their-theme"}}));
  // The answer is the snapshot as stored after the rules, not as it was sent.
  EXPECT_EQ(*answer, as_json(stored));

  EXPECT_EQ(backup_count(), 1u);
  EXPECT_EQ(newest_backup().todos.at(0).title, "stored");
}

TEST_F(ImportCommands, MergeKeepsStoredRecordsAndSettings) {
  auto answer = harness.call("import_snapshot", {{"snapshot", as_json(incoming_data())}, {"merge", true}});
  ASSERT_TRUE(answer) << answer.error();
  AppSnapshot stored = harness.stored();
  ASSERT_EQ(stored.todos.size(), 2u);
  const auto& kept = *std::ranges::find(stored.todos, std::string("kept"), &TodoRecord::id);
  const auto& added = *std::ranges::find(stored.todos, std::string("added"), &TodoRecord::id);
  // The stored record wins an id clash, so only "added" is new.
  EXPECT_EQ(kept.title, "stored");
  // The incoming to-do board is mapped onto the stored "board", so the categories are board, note
  // and their-note.
  EXPECT_EQ(added.category_id, "board");
  // "their-work" is mapped onto the stored "work" tag by name regardless of case, so the tag count
  // stays at two.
  EXPECT_EQ(added.tag_ids, (std::vector<std::string>{"fresh", "work"}));
  EXPECT_EQ(stored.tags.size(), 2u);
  EXPECT_EQ(stored.categories.size(), 3u);
  EXPECT_EQ(stored.settings["themeId"], "stored-theme");
  EXPECT_EQ(backup_count(), 1u);
}

TEST_F(ImportCommands, RefusalsWriteNothing) {
  AppSnapshot newer = incoming_data();
  newer.schema_version = 9;
  AppSnapshot no_categories = incoming_data();
  no_categories.categories.clear();
  AppSnapshot no_fixed_board = incoming_data();
  no_fixed_board.categories = {board("their-note", 0)};
  AppSnapshot bad_tags = incoming_data();
  bad_tags.tags = {tag("a", "Work"), tag("b", "work")};
  // Refused cases: schema 9 above the supported 8, no categories, only a kind-0 board, and two tag
  // names equal apart from case.
  const std::tuple<AppSnapshot, bool, std::string> cases[] = {
      {newer, true, "导入数据无效：数据版本 9 高于当前支持的版本 8"},
      {no_categories, true, "导入数据无效：缺少分类数据"},
      {no_fixed_board, false, "导入数据无效：缺少固定待办分类"},
      {bad_tags, false, "导入数据无效：标签名称为空或重复"},
  };
  for (const auto& [snapshot, merge, text] : cases) {
    EXPECT_EQ(harness.call("import_snapshot", {{"snapshot", as_json(snapshot)}, {"merge", merge}}).error(), text);
  }
  // The refusals come before any backup is taken.
  EXPECT_EQ(backup_count(), 0u);
  EXPECT_EQ(harness.stored().todos.at(0).title, "stored");
}

TEST_F(ImportCommands, MergeIntoDataWithoutFixedBoardIsRefused) {
  // The stored side is checked too: merging into data with only a note board gets the same
  // refusal.
  AppSnapshot notes_only = stored_data();
  notes_only.categories = {board("note", 0)};
  harness.store(notes_only);
  EXPECT_EQ(harness.call("import_snapshot", {{"snapshot", as_json(incoming_data())}, {"merge", true}}).error(),
            "导入数据无效：缺少固定待办分类");
}

TEST_F(ImportCommands, DatabaseFileIsImportedThroughTheRules) {
  TempDir other;
  storage::Storage source = pinlet::testing::open_or_fail(other.path());
  AppSnapshot theirs = incoming_data();
  // An activeCategoryId naming no board is reset by the rules to the incoming board.
  theirs.settings = {{"activeCategoryId", "gone"}};
  ASSERT_TRUE(storage::save_all(source, theirs));
  Json bytes = Json::array();
  // A real database file from create_backup on another storage is sent as a JSON array of byte
  // values.
  for (unsigned char byte : read_text(*storage::create_backup(source, false))) bytes.push_back(byte);

  auto answer = harness.call("import_database", {{"bytes", bytes}});
  ASSERT_TRUE(answer) << answer.error();
  AppSnapshot stored = harness.stored();
  EXPECT_EQ(stored.todos.size(), 2u);
  EXPECT_EQ(stored.settings["activeCategoryId"], "their-board");
  EXPECT_EQ(backup_count(), 1u);
  EXPECT_EQ(newest_backup().todos.at(0).title, "stored");
}

// Sound database files of ours with code added to their schema: each would run it during the
// migration of the working copy (planting a to-do, or looping for ever under the storage lock).
TEST_F(ImportCommands, DatabaseFileWithTriggersOrViewsIsRefusedBeforeAnyOfItRuns) {
  // A recursive query with no stop condition, so any trigger that selects from this view never
  // ends.
  constexpr std::string_view endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n";
  const std::pair<std::string_view, std::string> cases[] = {
      {"trigger on app_meta",
       "CREATE TRIGGER plant AFTER UPDATE ON app_meta BEGIN"
       " INSERT INTO todos(id, title, is_done, created_at, reminder_fired, notes, sort_order, priority, category_id)"
       " VALUES('planted', 'planted ' || NEW.value, 0, '', 0, '', 9, 0, 'board');"
       " UPDATE todos SET title = 'rewritten ' || NEW.key WHERE id = 'kept';"
       " END;"},
      {"endless trigger and view",
       "CREATE VIEW forever AS " + std::string(endless) + ";"
       "CREATE TRIGGER spin AFTER UPDATE ON app_meta BEGIN SELECT * FROM forever; END;"},
      {"harmless view named like a table", "CREATE VIEW todo_overview AS SELECT id, title FROM todos;"},
  };
  const Json before = as_json(harness.stored());
  for (const auto& [name, code] : cases) {
    TempDir outside;
    {
      storage::Storage crafted = pinlet::testing::open_or_fail(outside.path());
      ASSERT_TRUE(storage::save_all(crafted, stored_data()));
      // DELETE journal mode is set first, so the added schema is in the main file when it is read.
      ASSERT_TRUE(storage::execute_sql(crafted, "PRAGMA journal_mode=DELETE;" + code)) << name;
    }
    const std::string content = read_text(storage::database_path(outside.path()));
    // A JSON binary value, the other shape bytes may take.
    Json bytes = Json::binary(std::vector<std::uint8_t>(content.begin(), content.end()));

    EXPECT_EQ(refusal_of(harness.call("import_database", {{"bytes", bytes}})), "备份文件无效：包含触发器或视图") << name;
    // The stored data is unchanged, and no backup, restore-temp entry or import- file is left
    // behind.
    EXPECT_EQ(as_json(harness.stored()), before) << name;
    EXPECT_EQ(backup_count(), 0u) << name;
    EXPECT_EQ(entry_count(harness.data_dir() / "restore-temp"), 0u) << name;
    for (const auto& entry : fs::directory_iterator(harness.data_dir())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("import-")) << name << ": " << entry.path();
    }
  }
}

// Merge takes records by id: a repeated incoming id is refused as replace refuses it, not
// silently dropped.
TEST_F(ImportCommands, MergeRefusesRepeatedIncomingIdsOfEveryRecordType) {
  // Each case repeats one id within one incoming collection. For tags, a second "fresh" gets a new
  // name, so the id repeats but the name does not.
  const std::pair<std::string, std::function<void(AppSnapshot&)>> cases[] = {
      {"分类", [](AppSnapshot& s) { s.categories.push_back(s.categories.back()); }},
      {"快速添加预设", [](AppSnapshot& s) { s.quick_add_presets = {with_id<QuickAddPreset>("p"), with_id<QuickAddPreset>("p")}; }},
      {"筛选方案", [](AppSnapshot& s) { s.saved_filters = {with_id<SavedFilter>("f"), with_id<SavedFilter>("f")}; }},
      {"高级提醒", [](AppSnapshot& s) { s.advanced_reminders = {reminder("r", "added"), reminder("r", "added")}; }},
      {"待办", [](AppSnapshot& s) { s.todos.push_back(s.todos.back()); }},
      {"便签", [](AppSnapshot& s) { s.notes = {with_id<NoteRecord>("n"), with_id<NoteRecord>("n")}; }},
      {"标签", [](AppSnapshot& s) { s.tags.push_back(tag("fresh", "另一个")); }},
      {"待办模板", [](AppSnapshot& s) { s.templates = {with_id<TodoTemplate>("m"), with_id<TodoTemplate>("m")}; }},
  };
  const Json before = as_json(harness.stored());
  for (const auto& [collection, repeat] : cases) {
    AppSnapshot incoming = incoming_data();
    repeat(incoming);
    // Replace and merge must both refuse, and name the collection.
    for (bool merge : {false, true}) {
      EXPECT_EQ(refusal_of(harness.call("import_snapshot", {{"snapshot", as_json(incoming)}, {"merge", merge}})),
                "导入数据无效：" + collection + "包含空或重复 ID")
          << collection << (merge ? " merged" : " replacing");
    }
  }
  EXPECT_EQ(as_json(harness.stored()), before);
  EXPECT_EQ(backup_count(), 0u);
}

TEST_F(ImportCommands, OversizedSnapshotIsRefusedBeforeAnythingIsStored) {
  std::string huge = as_json(incoming_data()).dump();
  // Padding of exactly max_import_json_bytes goes before the closing brace, so the text is over
  // the limit whatever else it holds. call_with_text passes it as raw argument text.
  huge.insert(huge.size() - 1, R"(,"padding":")" + std::string(storage::rules::max_import_json_bytes, 'x') + "\"");
  EXPECT_EQ(refusal_of(harness.call_with_text("import_snapshot", {{"merge", true}}, "snapshot", std::move(huge))),
            "导入数据无效：导入数据不能超过 390 MB");
  EXPECT_EQ(harness.stored().todos.at(0).title, "stored");
  EXPECT_EQ(backup_count(), 0u);
}

// A small file of many to-dos meets the to-do count, and that is what the refusal names.
TEST_F(ImportCommands, ManyToDosAreRefusedByTheirCountNamedAsSuch) {
  Json many = as_json(incoming_data());
  Json todos = Json::array();
  // <= makes max_import_todos + 1 to-dos, one over the limit, while the JSON stays under 8 MiB.
  // The count is therefore what triggers the refusal.
  for (std::size_t n = 0; n <= storage::rules::max_import_todos; ++n) todos.push_back({{"title", "一条写得稍长一些的待办"}});
  many["todos"] = std::move(todos);
  ASSERT_LT(many.dump().size(), 8u << 20);
  for (bool merge : {false, true}) {
    EXPECT_EQ(refusal_of(harness.call("import_snapshot", {{"snapshot", many}, {"merge", merge}})),
              "导入数据无效：待办不能超过 10 万条");
  }
  EXPECT_EQ(harness.stored().todos.at(0).title, "stored");
  EXPECT_EQ(backup_count(), 0u);
}

TEST_F(ImportCommands, DatabaseSizeLimitsAndTemporaryFile) {
  // 0 bytes and 32 MiB + 1 get the size refusal. 1 byte and exactly 32 MiB pass the size check but
  // still fail as non-databases, which is why every case fails.
  const std::pair<std::size_t, bool> cases[] = {{0, false}, {1, true}, {33'554'432, true}, {33'554'433, false}};
  for (const auto& [size, within] : cases) {
    auto answer = harness.call("import_database", {{"bytes", Json::binary(std::vector<std::uint8_t>(size, 'x'))}});
    ASSERT_FALSE(answer);
    const bool size_refusal = answer.error() == "导入数据无效：数据库文件大小必须在 1 B 到 32 MB 之间";
    EXPECT_EQ(size_refusal, !within) << size << ": " << answer.error();
    // No import- temporary file survives either kind of failure.
    for (const auto& entry : fs::directory_iterator(harness.data_dir())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("import-")) << entry.path();
    }
  }
  EXPECT_EQ(entry_count(harness.data_dir() / "restore-temp"), 0u);
  EXPECT_EQ(backup_count(), 0u);
}

TEST_F(ImportCommands, DatabaseBytesMustBeAnArrayOfBytes) {
  // A string, values outside 0..255, a fraction and a numeric string are refused, and each refusal
  // names `bytes`.
  for (const Json& bytes : {Json("AAEC"), Json::array({1, 256}), Json::array({-1}), Json::array({1.5}), Json::array({"1"})}) {
    auto answer = harness.call("import_database", {{"bytes", bytes}});
    ASSERT_FALSE(answer) << bytes;
    EXPECT_NE(answer.error().find("`bytes`"), std::string::npos) << answer.error();
  }
}

TEST_F(ImportCommands, LegacyFolder) {
  TempDir legacy;
  // An empty folder and a missing subfolder get different refusals, and neither takes a backup.
  EXPECT_EQ(harness.call("import_legacy_data", {{"path", legacy.path().string()}}).error(), "所选目录中没有找到旧版待办数据");
  EXPECT_EQ(harness.call("import_legacy_data", {{"path", (legacy.path() / "x").string()}}).error(),
            "旧数据目录无效：" + (legacy.path() / "x").string());
  EXPECT_EQ(backup_count(), 0u);

  write_text(legacy.path() / "todos.json", R"([{"id":"old","title":"旧待办"}])");
  auto answer = harness.call("import_legacy_data", {{"path", legacy.path().string()}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["todos"].size(), 1u);
  EXPECT_EQ((*answer)["migration"]["importedLegacyData"], true);
  EXPECT_EQ(backup_count(), 1u);
  EXPECT_EQ(newest_backup().todos.at(0).title, "stored");
}

}  // namespace
}  // namespace pinlet::commands
