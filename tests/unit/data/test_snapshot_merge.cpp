/*
 * Checks merge_snapshots, which joins incoming records into a stored snapshot. On an id clash the
 * stored record wins, and new to-dos move onto the stored fixed board. Tags match by name and then
 * by id, and every tag reference is rewritten. Settings, the migration state and the schema
 * version come from the stored side or the current version. stored() builds the base:
 * minimal_snapshot, whose fixed board has id "board" as the results show, plus a kind 0 board
 * "note", two tags and one to-do "a" titled "stored".
 */
#include <gtest/gtest.h>

#include "snapshot_fixtures.hpp"
#include "storage/snapshot_merge.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;
using Ids = std::vector<std::string>;

template <class Record>
Ids ids(const std::vector<Record>& records) {
  Ids out;
  for (const auto& r : records) out.push_back(r.id);
  return out;
}

AppSnapshot stored() {
  AppSnapshot s = minimal_snapshot();
  s.categories.push_back(board("note", 0));
  s.tags = {tag("work", "work"), tag("home", "家")};
  TodoRecord kept = todo("a");
  kept.title = "stored";
  s.todos = {kept};
  s.settings = {{"themeId", "stored"}};
  return s;
}

// On a merge error the test fails with the detail, and an empty snapshot is returned so later
// checks still run.
AppSnapshot merged(const AppSnapshot& incoming) {
  auto result = merge_snapshots(stored(), incoming);
  EXPECT_TRUE(result) << (result ? "" : result.error().detail);
  return result.value_or(AppSnapshot{});
}

// The incoming "other-board" is dropped and its to-do moves to "board". "note" duplicates a stored
// id, and the repeated "note2" and "b" entries keep only their first copy. Of the two reminders
// with id "r", only the first, which points at "b", stays. No incoming setting survives, not even
// a key the stored side lacks.
TEST(MergeSnapshots, StoredRecordsWinAndNewOnesLandOnTheStoredBoard) {
  AppSnapshot in;
  in.categories = {board("other-board"), board("note", 0), board("note2", 0), board("note2", 0)};
  TodoRecord clash = todo("a");
  clash.title = "incoming";
  in.todos = {clash, todo("b", "other-board"), todo("b", "x")};
  in.notes.resize(1);
  in.notes[0].id = "n";
  in.advanced_reminders = {reminder("r", "b"), reminder("r", "a")};
  in.settings = {{"themeId", "incoming"}, {"backupSchedule", "daily"}};
  in.migration.imported_legacy_data = true;
  in.schema_version = 3;

  AppSnapshot out = merged(in);
  EXPECT_EQ(ids(out.categories), (Ids{"board", "note", "note2"}));
  EXPECT_EQ(ids(out.todos), (Ids{"a", "b"}));
  EXPECT_EQ(out.todos[0].title, "stored");
  EXPECT_EQ(out.todos[1].category_id, "board");
  EXPECT_EQ(ids(out.notes), (Ids{"n"}));
  ASSERT_EQ(out.advanced_reminders.size(), 1u);
  EXPECT_EQ(out.advanced_reminders[0].todo_id, "b");
  EXPECT_EQ(out.settings, (nlohmann::json{{"themeId", "stored"}}));
  EXPECT_FALSE(out.migration.imported_legacy_data);
  EXPECT_EQ(out.schema_version, 8);
}

// "Work" and "WORK" match the stored tag "work" by name, regardless of case. "home" has no name
// match, so it falls back to its id and keeps the stored name. "new" is added. In the to-do, the
// references are rewritten, "ghost" is dropped and duplicates remain, giving work, home, new,
// work, work.
TEST(MergeSnapshots, TagsMatchByNameThenIdAndReferencesFollow) {
  AppSnapshot in;
  in.categories = {board("b")};
  in.tags = {tag("in-work", "Work"), tag("home", "其他"), tag("new", "新"), tag("in-work2", "WORK")};
  TodoRecord t = todo("t");
  t.tag_ids = {"in-work", "ghost", "home", "new", "in-work2", "work"};
  in.todos = {t};
  in.templates.resize(1);
  in.templates[0].id = "tpl";
  in.templates[0].tag_ids = {"in-work"};
  in.quick_add_presets.resize(1);
  in.quick_add_presets[0].id = "p";
  in.quick_add_presets[0].tag_ids = {"new", "ghost"};
  in.saved_filters.resize(1);
  in.saved_filters[0].id = "f";
  in.saved_filters[0].tag_ids = {"in-work2"};

  AppSnapshot out = merged(in);
  EXPECT_EQ(ids(out.tags), (Ids{"work", "home", "new"}));
  EXPECT_EQ(out.tags[0].name, "work");
  EXPECT_EQ(out.tags[1].name, "家");
  EXPECT_EQ(out.todos[1].tag_ids, (Ids{"work", "home", "new", "work", "work"}));
  EXPECT_EQ(out.templates[0].tag_ids, (Ids{"work"}));
  EXPECT_EQ(out.quick_add_presets[0].tag_ids, (Ids{"new"}));
  EXPECT_EQ(out.saved_filters[0].tag_ids, (Ids{"work"}));
}

// The names differ in their final sigma form but still match, so no second tag is added; the
// legacy import, by contrast, folds only ASCII letters.
TEST(MergeSnapshots, TagNamesMatchUnderFullLowerCasing) {
  AppSnapshot current = stored();
  current.tags = {tag("sigma", "ΣΑΣ")};
  AppSnapshot in;
  in.tags = {tag("other", "σας")};
  auto out = merge_snapshots(current, in);
  ASSERT_TRUE(out);
  EXPECT_EQ(ids(out->tags), (Ids{"sigma"}));
}

// A stored side without a fixed to-do board is refused, whatever comes in.
TEST(MergeSnapshots, RefusesStoredDataWithoutFixedBoard) {
  AppSnapshot current = stored();
  current.categories = {board("note", 0)};
  auto out = merge_snapshots(current, AppSnapshot{});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().detail, "缺少固定待办分类");
}

}  // namespace
}  // namespace pinlet::storage
