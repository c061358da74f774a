/*
 * Round-trips snapshots through save_all and load_all on one database per test. A whole save is
 * authoritative: rows it does not name are removed, and a refused save leaves everything as it
 * was. Loads turn unreadable list columns into empty lists, read the settings row in several
 * forms, order tags and links, and for the page bring stored values within what a save carries.
 * save_changes with changes_between writes only the changed rows, watched by triggers from
 * TouchedRows, ends like a whole save and writes nothing when repeated.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "storage/load.hpp"
#include "storage/save.hpp"
#include "test_support.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;

// Every record type with optional fields both set and absent, in the order a load returns them.
AppSnapshot full_snapshot() {
  // The second board, c2, carries the optional values set below; the first comes from
  // small_snapshot.
  AppSnapshot s = small_snapshot();
  s.categories.push_back(board("c2", "便签", 0, 1));
  s.categories[1].content = "笔记";
  s.categories[1].float_left = 12.5;
  s.categories[1].archived_at = "2024-05-02T00:00:00";
  s.categories[1].archived_from_index = 3;
  s.categories[1].is_float_pinned = true;
  TodoRecord& t = s.todos[0];
  t.is_done = true;
  t.completed_at = "2024-05-02T09:00:00.000";
  t.due_date = "2024-05-03T00:00:00";
  t.remind_at = "2024-05-03T08:00:00.000";
  t.reminder_fired = true;
  t.notes = "全脂";
  t.priority = 3;
  t.category_id = "c1";
  t.repeat_rule = "weekly";
  t.repeat_series_id = "s1";
  t.repeat_parent_id = "p0";
  t.steps = {{"st1", "去超市", true}, {"st2", "付款", false}};
  t.deleted_at = "2024-05-04T00:00:00";
  s.notes = {{"n1", "便签", "旧内容", "a", "b", 0}};
  s.templates = {{"tp1", "周报", "写周报", "", 1, {"g2", "g1"}, {{"x", "y", false}}, 0, "a", "a", 0}};
  s.quick_add_presets = {{"qp1", "明早", std::nullopt, "08:30", 2, {"g1"}, "daily", "a", "a", 0}};
  s.saved_filters = {{"sf1", "急", "week", "overdue", {"g1"}, {3, 2}, "with", "a", "a", 0}};
  s.advanced_reminders = {{"ar1", "t1", "2024-05-03T07:00:00", "advance", "提前", 60, std::nullopt, 0, "scheduled",
                           std::nullopt, std::nullopt, "a", "a"}};
  // Nested settings with a float and a null, to show the JSON survives as is.
  s.settings = {{"backupSchedule", "off"}, {"nested", {{"z", 1}, {"a", {1.5, nullptr}}}}};
  s.migration = {};
  return s;
}

// An empty snapshot on failure, so a failing test reports once and keeps going.
AppSnapshot load_or_fail(const Storage& storage) {
  auto snapshot = load_all(storage);
  EXPECT_TRUE(snapshot.has_value()) << (snapshot ? "" : snapshot.error().detail);
  return snapshot.value_or(AppSnapshot{});
}

// A successful save must also have no auto backup failure.
void save_or_fail(const Storage& storage, const AppSnapshot& snapshot) {
  auto saved = save_all(storage, snapshot);
  ASSERT_TRUE(saved.has_value()) << saved.error().detail;
  EXPECT_FALSE(saved->auto_backup_failure.has_value());
}

// The formatted error of a save that must be refused, or empty if it unexpectedly succeeded.
std::string save_error(const Storage& storage, const AppSnapshot& snapshot) {
  auto saved = save_all(storage, snapshot);
  EXPECT_FALSE(saved.has_value());
  return saved ? "" : format_storage_error(saved.error());
}

// Bytes in the file, or -1 when it cannot be stat'ed, for example when it does not exist.
off_t wal_size(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_size : -1;
}

class LoadSave : public ::testing::Test {
 protected:
  TempDir temp;
  Storage storage = open_or_fail(temp.path());
};

TEST_F(LoadSave, RoundTripsEveryRecordAndField) {
  AppSnapshot snapshot = full_snapshot();
  save_or_fail(storage, snapshot);
  snapshot.templates[0].tag_ids = {"g2", "g1"};  // template tag lists keep their order
  EXPECT_EQ(json_of(load_or_fail(storage)), json_of(snapshot));
}

TEST_F(LoadSave, ResavingWhatWasLoadedWritesNothing) {
  save_or_fail(storage, full_snapshot());
  // Truncating empties the -wal file, so any later write would make it grow.
  ASSERT_TRUE(execute_sql(storage, "PRAGMA wal_checkpoint(TRUNCATE)"));
  auto changes_before = sqlite3_total_changes64(storage.db());
  save_or_fail(storage, load_or_fail(storage));
  // Same total change count and an empty -wal: saving what was loaded wrote no row.
  EXPECT_EQ(sqlite3_total_changes64(storage.db()), changes_before);
  EXPECT_EQ(wal_size(temp.path() / "pinlet.db-wal"), 0);
}

TEST_F(LoadSave, EmptyDatabaseGivesAFreshFirstRunSnapshotEachTime) {
  // Tags alone do not make a database non-empty, and are not read.
  ASSERT_TRUE(execute_sql(storage, "INSERT INTO tags VALUES ('g9','孤立','#000000',0)"));
  AppSnapshot first = load_or_fail(storage), second = load_or_fail(storage);
  ASSERT_EQ(first.categories.size(), 2u);
  // Each load makes new board ids, so the first-run snapshot is built afresh rather than stored.
  EXPECT_NE(first.categories[0].id, second.categories[0].id);
  EXPECT_TRUE(first.tags.empty());
  EXPECT_EQ(database_is_empty(storage), true);

  // Saving the first-run snapshot removes the stray tag, since the tag list saved is empty.
  save_or_fail(storage, first);  // the authoritative snapshot removes the stray tag
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM tags"), 0);
  EXPECT_EQ(database_is_empty(storage), false);
}

TEST_F(LoadSave, TagLinksComeBackOncePerTagInIdOrder) {
  AppSnapshot snapshot = small_snapshot();
  snapshot.todos[1].tag_ids = {"g2", "g1", "g2"};
  save_or_fail(storage, snapshot);
  // The repeated g2 becomes one link row.
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM todo_tags WHERE todo_id='t2'"), 2);
  // Loaded links are sorted by tag id and deduplicated, whatever order was saved.
  EXPECT_EQ(load_or_fail(storage).todos[1].tag_ids, (std::vector<std::string>{"g1", "g2"}));
}

TEST_F(LoadSave, UnreadableListColumnsGiveEmptyLists) {
  save_or_fail(storage, full_snapshot());
  // Each bad value fails a different way: text that is not JSON, a list of numbers where strings
  // are expected, an object for a list, a fraction among integers, and a cut-off array.
  ASSERT_TRUE(execute_sql(storage,
                          "UPDATE todos SET steps_json='not json' WHERE id='t1';"
                          "UPDATE todo_templates SET tag_ids_json='[1]', steps_json='{}';"
                          "UPDATE saved_filters SET priorities_json='[1,1.5]', tag_ids_json='[\"g1\"'"));
  AppSnapshot loaded = load_or_fail(storage);
  EXPECT_TRUE(loaded.todos[0].steps.empty());
  // The rest of the row still loads.
  EXPECT_EQ(loaded.todos[0].title, "买牛奶");
  EXPECT_TRUE(loaded.templates[0].tag_ids.empty());
  EXPECT_TRUE(loaded.templates[0].steps.empty());
  EXPECT_TRUE(loaded.saved_filters[0].priorities.empty());
  EXPECT_TRUE(loaded.saved_filters[0].tag_ids.empty());
}

TEST_F(LoadSave, SettingsRowForms) {
  save_or_fail(storage, small_snapshot());
  struct Case {
    const char* sql;
    nlohmann::json expected;
  };
  // A missing row reads as an empty object; null and an array stay as they are; object keys
  // compare regardless of their stored order.
  for (const Case& c : {Case{"DELETE FROM app_settings", nlohmann::json::object()},
                        Case{"UPDATE app_settings SET json=' null '", nullptr},
                        Case{"UPDATE app_settings SET json='[1,\"a\"]'", nlohmann::json::array({1, "a"})},
                        Case{"UPDATE app_settings SET json='{\"z\":1,\"a\":2}'", {{"a", 2}, {"z", 1}}}}) {
    // Puts back the row that the first case deleted, so each later update has a row to change.
    ASSERT_TRUE(execute_sql(storage, "INSERT OR IGNORE INTO app_settings VALUES (1,'{}');"));
    ASSERT_TRUE(execute_sql(storage, c.sql));
    EXPECT_EQ(load_or_fail(storage).settings, c.expected) << c.sql;
  }
  // Settings that are not JSON at all fail the whole load, not just the field.
  ASSERT_TRUE(execute_sql(storage, "UPDATE app_settings SET json='{'"));
  auto loaded = load_all(storage);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(format_storage_error(loaded.error()).starts_with("数据格式错误："));
}

// Values stored before the limits held (or by hand) reach the page within them, so that its save
// of them is taken; the stored rows stay as they are until that save.
TEST_F(LoadSave, TheLoadForThePageBringsEveryValueWithinWhatASaveCarries) {
  save_or_fail(storage, full_snapshot());
  // 128 opening brackets then 128 closing; the substring below drops one of each, and the outer
  // settings object makes the depth 128 again.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  ASSERT_TRUE(execute_sql(storage, "UPDATE app_settings SET json='{\"deep\":" + deep.substr(1, deep.size() - 2) +
                                       ",\"themeId\":\"mint\"}';"
                                       "UPDATE todos SET sort_order=9223372036854775807, priority=-9223372036854775807-1;"
                                       "UPDATE categories SET float_width=9e999, float_left=-9e999 WHERE id='c2';"));
  AppSnapshot page = load_for_page(storage).value();
  const AppSnapshot stored = load_or_fail(storage);

  auto depth = [](const nlohmann::json& value) {
    std::size_t levels = 0;
    // Follows the first child at each level and stops at a scalar or an empty container.
    for (const nlohmann::json* at = &value; at && at->is_structured(); at = at->empty() ? nullptr : &*at->begin()) {
      ++levels;
    }
    return levels;
  };
  EXPECT_EQ(depth(stored.settings), 128u);
  // The page gets 125 levels of the stored 128, with the deeper part cut away and the sibling
  // themeId kept.
  EXPECT_EQ(depth(page.settings), 125u);
  EXPECT_EQ(page.settings["themeId"], "mint");
  // Integers are clamped to plus or minus 9007199254740991, the largest integer a double holds
  // exactly.
  EXPECT_EQ(page.todos[0].sort_order, 9007199254740991);
  EXPECT_EQ(page.todos[0].priority, -9007199254740991);
  // An infinite width becomes 300 and an infinite left position becomes absent, while the
  // untouched height is passed through.
  EXPECT_EQ(page.categories[1].float_width, 300.0);
  EXPECT_EQ(page.categories[1].float_left, std::nullopt);
  EXPECT_EQ(page.categories[1].float_height, stored.categories[1].float_height);

  // What the page was handed, stored, comes back as it was.
  save_or_fail(storage, page);
  // Loading what the page was given returns it unchanged, so the limits are stable.
  EXPECT_EQ(load_for_page(storage).value(), page);
}

TEST_F(LoadSave, NullSettingsAreStoredAsNull) {
  AppSnapshot snapshot = small_snapshot();
  snapshot.settings = nullptr;
  save_or_fail(storage, snapshot);
  // Stored as the text null, not as an empty object or a missing row.
  EXPECT_EQ(first_text_of(storage, "SELECT json FROM app_settings"), "null");
  EXPECT_TRUE(load_or_fail(storage).settings.is_null());
}

TEST_F(LoadSave, MigrationComesFromTheMetadataKeys) {
  save_or_fail(storage, small_snapshot());
  ASSERT_TRUE(set_meta(storage, "legacy_imported", "true"));
  // Only the value 1 marks imported legacy data; true does not.
  EXPECT_FALSE(load_or_fail(storage).migration.imported_legacy_data);
  ASSERT_TRUE(set_meta(storage, "legacy_imported", "1"));
  ASSERT_TRUE(set_meta(storage, "legacy_source", "/old/data"));
  MigrationInfo migration = load_or_fail(storage).migration;
  EXPECT_TRUE(migration.imported_legacy_data);
  EXPECT_EQ(migration.legacy_source, "/old/data");
  // No imported_at key, so the time stays absent.
  EXPECT_EQ(migration.imported_at, std::nullopt);
}

TEST_F(LoadSave, TagsOfEqualOrderSortByNameIgnoringAsciiCase) {
  AppSnapshot snapshot = small_snapshot();
  // All three take tag()'s default order, so only the names decide: A, ab, b, comparing ASCII
  // case-insensitively.
  snapshot.tags = {tag("g1", "b"), tag("g2", "A"), tag("g3", "ab")};
  snapshot.todos[1].tag_ids = {"g1"};
  snapshot.todos[0].tag_ids = {};
  save_or_fail(storage, snapshot);
  AppSnapshot loaded = load_or_fail(storage);
  ASSERT_EQ(loaded.tags.size(), 3u);
  EXPECT_EQ(loaded.tags[0].name, "A");
  EXPECT_EQ(loaded.tags[1].name, "ab");
  EXPECT_EQ(loaded.tags[2].name, "b");
}

TEST_F(LoadSave, AValueOfTheWrongTypeFailsTheLoad) {
  save_or_fail(storage, small_snapshot());
  // Text in an integer column makes the load fail with a Sqlite error rather than being coerced.
  ASSERT_TRUE(execute_sql(storage, "UPDATE todos SET sort_order='first' WHERE id='t1'"));
  auto loaded = load_all(storage);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, StorageError::Kind::Sqlite);
}

TEST_F(LoadSave, SnapshotIsAuthoritative) {
  save_or_fail(storage, full_snapshot());
  AppSnapshot emptied = small_snapshot();
  emptied.todos.clear();
  save_or_fail(storage, emptied);
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM todos"), 0);
  // Links go with the to-dos they belong to.
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM todo_tags"), 0);
  for (auto table : {"legacy_notes", "todo_templates", "quick_add_presets", "saved_filters", "advanced_reminders"}) {
    EXPECT_EQ(count_of(storage, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  // Only the emptied snapshot's boards remain; the second board of the full one is gone.
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM categories"), 1);
}

TEST_F(LoadSave, RepeatedIdKeepsTheLaterRecordAndBothTagLists) {
  AppSnapshot snapshot = small_snapshot();
  // Two records with the same id in one snapshot.
  snapshot.todos = {todo("t1", "先", {"g1"}), todo("t1", "后", {"g2"})};
  save_or_fail(storage, snapshot);
  AppSnapshot loaded = load_or_fail(storage);
  ASSERT_EQ(loaded.todos.size(), 1u);
  EXPECT_EQ(loaded.todos[0].title, "后");
  // The later title wins, and the tag links of both records are kept, sorted by id.
  EXPECT_EQ(loaded.todos[0].tag_ids, (std::vector<std::string>{"g1", "g2"}));
}

TEST_F(LoadSave, RefusedSavesLeaveTheDatabaseAsItWas) {
  save_or_fail(storage, small_snapshot());
  std::string before = json_of(load_or_fail(storage));

  AppSnapshot unknown_tag = small_snapshot();
  unknown_tag.todos[0].title = "改了";
  unknown_tag.todos[0].tag_ids = {"nowhere"};
  // A link to a tag that does not exist is refused as an incomplete relation.
  EXPECT_EQ(save_error(storage, unknown_tag), "数据库错误：数据之间的关联不完整");

  AppSnapshot case_twins = small_snapshot();
  // Names differing only in letter case count as duplicates.
  case_twins.tags = {tag("g1", "Work"), tag("g2", "work")};
  EXPECT_EQ(save_error(storage, case_twins), "数据库错误：数据重复");

  // Neither refused save changed anything, the title change included.
  EXPECT_EQ(json_of(load_or_fail(storage)), before);
}

TEST_F(LoadSave, TagsCanBeReplacedAndCanSwapNamesInOneSave) {
  save_or_fail(storage, small_snapshot());

  AppSnapshot swapped = small_snapshot();
  // The two tags swap names, which must not trip the name check midway through the save.
  swapped.tags = {tag("g1", "家", 0), tag("g2", "工作", 1)};
  save_or_fail(storage, swapped);
  AppSnapshot loaded = load_or_fail(storage);
  EXPECT_EQ(loaded.tags[0].name, "家");
  EXPECT_EQ(loaded.tags[1].name, "工作");
  EXPECT_EQ(loaded.todos[1].tag_ids, (std::vector<std::string>{"g1", "g2"}));

  AppSnapshot replaced = small_snapshot();
  // A deleted tag's name can be taken by a new id, and a tag can change only the case of its own
  // name.
  replaced.tags = {tag("g3", "家", 0), tag("g2", "WORK", 1)};  // g1 deleted, its name reused; case change kept
  replaced.todos[0].tag_ids = {"g3"};
  replaced.todos[1].tag_ids = {"g2"};
  save_or_fail(storage, replaced);
  EXPECT_EQ(json_of(load_or_fail(storage)), json_of(replaced));
}

TEST_F(LoadSave, LinkToATagTheSnapshotRemovesGoesWithTheTag) {
  save_or_fail(storage, small_snapshot());
  AppSnapshot snapshot = small_snapshot();
  // t2's link to g2 is dropped with the tag, not refused.
  snapshot.tags = {tag("g1", "工作")};  // g2 removed, t2 still names it
  save_or_fail(storage, snapshot);
  EXPECT_EQ(load_or_fail(storage).todos[1].tag_ids, (std::vector<std::string>{"g1"}));
}

// The rows each save touched, as "insert t4", "update t1", "delete t3", recorded by triggers.
class TouchedRows {
 public:
  explicit TouchedRows(const Storage& storage) : storage_(storage) {
    EXPECT_TRUE(execute_sql(storage, "CREATE TEMP TABLE touched(what TEXT)"));
    for (std::string table : {"todos", "tags", "categories"}) {
      for (auto [event, row] : {std::pair{"insert", "new"}, {"update", "new"}, {"delete", "old"}}) {
        EXPECT_TRUE(execute_sql(storage, "CREATE TEMP TRIGGER " + table + "_" + event + " AFTER " + event + " ON main." +
                                             table + " BEGIN INSERT INTO touched VALUES ('" + event + " ' || " + row +
                                             ".id); END"));
      }
    }
  }

  // The rows touched since the last call, in order.
  std::vector<std::string> take() {
    // Reads in insertion order, then empties the table so the next call sees only later changes.
    std::vector<std::string> rows;
    auto select = sqlite::Statement::prepare(storage_.db(), "SELECT what FROM touched ORDER BY rowid");
    EXPECT_TRUE(select);
    while (select && select->step().value_or(false)) rows.emplace_back(sqlite::RowReader(*select).text());
    EXPECT_TRUE(execute_sql(storage_, "DELETE FROM touched"));
    return rows;
  }

 private:
  // Kept by reference, so the storage must outlive this object.
  const Storage& storage_;
};

TEST_F(LoadSave, SavingChangesWritesTheChangedRowsAloneAndEndsAsAWholeSave) {
  AppSnapshot before = small_snapshot();
  before.todos.push_back(todo("t3", "扔掉", {"g2"}));
  save_or_fail(storage, before);
  TouchedRows touched(storage);

  AppSnapshot after = before;
  after.todos[0].title = "买酸奶";
  after.todos.erase(after.todos.begin() + 2);
  after.todos.push_back(todo("t4", "新的", {"g1"}));
  after.todos.back().sort_order = 2;
  // Removing g2 also removes t2's link, yet t2's row is not rewritten.
  after.tags.pop_back();  // g2 goes; t2 still names it and is otherwise unchanged
  after.settings["backupSchedule"] = "weekly";
  SnapshotChanges changes = changes_between(before, after);
  ASSERT_TRUE(save_changes(storage, changes));

  // Deletions come first, then updates, then inserts; t2 and the settings change do not appear,
  // since only the three watched tables are recorded.
  EXPECT_EQ(touched.take(), (std::vector<std::string>{"delete t3", "delete g2", "update t1", "insert t4"}));
  after.todos[1].tag_ids = {"g1"};  // the link went with its tag, as in a whole save
  EXPECT_EQ(json_of(load_or_fail(storage)), json_of(after));

  // The same changes again (their answer lost, say) write nothing.
  auto changes_before = sqlite3_total_changes64(storage.db());
  // Applying the same changes again changes no row.
  ASSERT_TRUE(save_changes(storage, changes));
  EXPECT_EQ(sqlite3_total_changes64(storage.db()), changes_before);
}

TEST_F(LoadSave, RefusedChangesLeaveTheDatabaseAsItWas) {
  save_or_fail(storage, small_snapshot());
  std::string before = json_of(load_or_fail(storage));
  AppSnapshot after = small_snapshot();
  // Both the removal of t2 and the change to t1 are in the refused change set.
  after.todos = {todo("t1", "改了", {"nowhere"})};  // t2 removed, t1 names a tag that is nowhere
  auto saved = save_changes(storage, changes_between(small_snapshot(), after));
  ASSERT_FALSE(saved);
  EXPECT_EQ(format_storage_error(saved.error()), "数据库错误：数据之间的关联不完整");
  // The whole change set is undone, the removal of t2 included.
  EXPECT_EQ(json_of(load_or_fail(storage)), before);
}

}  // namespace
}  // namespace pinlet::storage
