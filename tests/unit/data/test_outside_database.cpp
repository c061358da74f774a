/*
 * Checks validate_database_file, which reads an SQLite file from outside the data folder and
 * returns the snapshot it holds, or an error saying why it may not be restored. The work is done
 * on a copy under the data folder's "restore-temp": the wrapper asserts that directory is empty
 * after every call, and one test checks that the outside file's bytes are unchanged. Fixtures
 * build outside databases from raw SQL or from real backups of a live Storage. The tests cover
 * non-databases, foreign schemas, integrity failures, schema versions, migration, values a later
 * save could not carry and the time limit.
 */
#include <gtest/gtest.h>

#include "data_dir_fixture.hpp"
#include "storage/backups.hpp"
#include "storage/first_run.hpp"
#include "storage/outside_database.hpp"
#include "storage/sqlite.hpp"

namespace pinlet::storage {
namespace {

namespace fs = std::filesystem;
using pinlet::testing::entry_count;
using pinlet::testing::read_text;
using pinlet::testing::TempDir;
using pinlet::testing::write_text;

// The base columns of a to-do table as the first versions wrote it.
constexpr std::string_view old_todos =
    "CREATE TABLE todos(id TEXT PRIMARY KEY, title TEXT NOT NULL, is_done INTEGER NOT NULL, created_at TEXT NOT NULL,"
    " completed_at TEXT, due_date TEXT, remind_at TEXT, reminder_fired INTEGER NOT NULL, notes TEXT NOT NULL,"
    " sort_order INTEGER NOT NULL, priority INTEGER NOT NULL, category_id TEXT NOT NULL);";

class OutsideDatabase : public ::testing::Test {
 protected:
  // Always writes outside.db in the outside folder, so a test that needs a fresh database removes
  // the file first; otherwise the SQL is added to what is already there.
  fs::path database_with(std::string_view sql) {
    const fs::path file = outside_.path() / "outside.db";
    auto connection = sqlite::open(file);
    EXPECT_TRUE(connection);
    EXPECT_TRUE(sqlite::execute(connection->get(), sql));
    return file;
  }

  // Uses the default time limit, and checks after every call, pass or fail, that no working copy
  // stayed in restore-temp.
  StorageResult<AppSnapshot> validate(const fs::path& file) {
    auto result = validate_database_file(data_.path(), file);
    EXPECT_EQ(entry_count(data_.path() / "restore-temp"), 0u) << "working copy left behind";
    return result;
  }

  // A refusal must be of kind InvalidBackup and format to exactly the text the user is shown.
  void expect_refusal(const fs::path& file, std::string_view shown) {
    auto result = validate(file);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StorageError::Kind::InvalidBackup);
    EXPECT_EQ(format_storage_error(result.error()), shown);
  }

  TempDir data_;
  TempDir outside_;
};

// Text that passes as a header fails inside SQLite, so the error kind is Sqlite rather than
// InvalidBackup.
TEST_F(OutsideDatabase, TextFileFailsAtTheIntegrityCheck) {
  write_text(outside_.path() / "notes.db", "just some text, long enough to be read as a header by the library...");
  auto result = validate(outside_.path() / "notes.db");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, StorageError::Kind::Sqlite);
}

TEST_F(OutsideDatabase, RefusesWhatIsNotOurs) {
  write_text(outside_.path() / "empty.db", "");
  expect_refusal(outside_.path() / "empty.db", "备份文件无效：不是待办数据库");
  expect_refusal(database_with("CREATE TABLE songs(title TEXT); CREATE TABLE todos_x(id TEXT);"),
                 "备份文件无效：不是待办数据库");
  fs::remove(outside_.path() / "outside.db");
  expect_refusal(database_with(old_todos), "备份文件无效：不是待办数据库");
}

TEST_F(OutsideDatabase, RefusesDamagedFileWithTheFirstReportedLine) {
  // The index is built in ascending order, then writable_schema rewrites its stored definition to
  // DESC, so the integrity check finds rows missing from it; the refusal quotes only the first
  // line reported.
  const fs::path file = database_with(
      "CREATE TABLE todos(id TEXT); CREATE TABLE categories(id TEXT); CREATE INDEX i ON todos(id);"
      "INSERT INTO todos VALUES('a'),('b'),('c'); PRAGMA writable_schema=ON;"
      "UPDATE sqlite_master SET sql='CREATE INDEX i ON todos(id DESC)' WHERE name='i';");
  expect_refusal(file, "备份文件无效：完整性检查失败：row 1 missing from index i");
}

TEST_F(OutsideDatabase, SchemaVersionAboveOursIsRefusedOthersPass) {
  // Only a version above 8 is refused; a version of 8, a non-numeric value and a missing row all
  // pass.
  const std::pair<std::string, bool> cases[] = {{"9", false}, {"8", true}, {"abc", true}, {"", true}};
  for (const auto& [version, passes] : cases) {
    fs::remove(outside_.path() / "outside.db");
    std::string sql = std::string(old_todos) + "CREATE TABLE app_settings(id INTEGER PRIMARY KEY, json TEXT NOT NULL);" +
                      "CREATE TABLE app_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);";
    // An empty case string means no schema_version row is written at all.
    if (!version.empty()) sql += "INSERT INTO app_meta VALUES('schema_version','" + version + "');";
    const fs::path file = database_with(sql);
    if (passes) {
      EXPECT_TRUE(validate(file)) << version;
    } else {
      expect_refusal(file, "备份文件无效：数据版本 9 高于当前支持的版本 8");
    }
  }
}

// A file without a categories table is migrated on the working copy only: the result has the two
// default boards, and the outside file's bytes are compared before and after.
TEST_F(OutsideDatabase, OlderFileWithoutCategoriesMigratesOnTheCopyAndYieldsTheFirstRunSnapshot) {
  const fs::path file = database_with(std::string(old_todos) + "CREATE TABLE app_settings(id INTEGER PRIMARY KEY, json TEXT);");
  const std::string before = read_text(file);
  auto result = validate(file);
  ASSERT_TRUE(result) << result.error().detail;
  EXPECT_EQ(result->categories.size(), 2u);
  EXPECT_EQ(result->categories[0].title, "待办");
  EXPECT_EQ(read_text(file), before) << "the outside file must stay as it was";
}

// A backup of a live Storage with one to-do comes back with that to-do and reports schema version
// 8.
TEST_F(OutsideDatabase, BackupOfALiveDatabaseComesBackWhole) {
  TempDir other;
  Storage live = pinlet::testing::open_or_fail(other.path());
  AppSnapshot snapshot = default_snapshot();
  snapshot.todos.resize(1);
  snapshot.todos[0].id = "todo-1";
  snapshot.todos[0].title = "买牛奶";
  snapshot.todos[0].category_id = snapshot.categories[0].id;
  ASSERT_TRUE(save_all(live, snapshot));
  auto backup = create_backup(live, false);
  ASSERT_TRUE(backup);

  auto result = validate(*backup);
  ASSERT_TRUE(result) << result.error().detail;
  ASSERT_EQ(result->todos.size(), 1u);
  EXPECT_EQ(result->todos[0].title, "买牛奶");
  EXPECT_EQ(result->schema_version, 8);
}

// A value that a save from the page could not carry back would fail every save after a restore.
TEST_F(OutsideDatabase, ValuesBeyondWhatASaveCarriesAreRefused) {
  // The limits are found by testing both sides: 126 nested levels are refused and 125 pass;
  // sort_order 9007199254740991 (2^53 − 1) passes, while INT64 max and a priority of −2^53 are
  // refused; 9e999 overflows to infinity in SQLite and is refused as not finite.
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const std::pair<std::string, std::string> cases[] = {
      {"UPDATE app_settings SET json = '" + nested(126) + "'", "备份文件无效：设置的嵌套层级超过 125 层"},
      {"UPDATE todos SET sort_order = 9223372036854775807",
       "备份文件无效：数值 9223372036854775807 超出可保存的范围（sortOrder）"},
      {"UPDATE todos SET priority = -9007199254740992", "备份文件无效：数值 -9007199254740992 超出可保存的范围（priority）"},
      {"UPDATE categories SET float_width = 9e999", "备份文件无效：数值不是有限数（floatWidth）"},
  };
  TempDir other;
  Storage live = pinlet::testing::open_or_fail(other.path());
  AppSnapshot snapshot = default_snapshot();
  snapshot.todos.resize(1);
  snapshot.todos[0].id = "todo-1";
  snapshot.todos[0].category_id = snapshot.categories[0].id;
  ASSERT_TRUE(save_all(live, snapshot));
  auto sound = create_backup(live, false);
  ASSERT_TRUE(sound);
  // Each damage is applied to a fresh copy of the sound backup, so each refusal has exactly one
  // cause.
  for (const auto& [damage, shown] : cases) {
    const fs::path file = outside_.path() / "outside.db";
    fs::copy_file(*sound, file, fs::copy_options::overwrite_existing);
    auto connection = sqlite::open(file);
    ASSERT_TRUE(connection && sqlite::execute(connection->get(), damage)) << damage;
    // Drops this test's connection to the file before the file is validated.
    connection->reset();
    expect_refusal(file, shown);
  }
  // At the limits themselves the file passes.
  const fs::path file = outside_.path() / "outside.db";
  fs::copy_file(*sound, file, fs::copy_options::overwrite_existing);
  auto connection = sqlite::open(file);
  ASSERT_TRUE(sqlite::execute(connection->get(), "UPDATE app_settings SET json = '" + nested(125) +
                                                     "'; UPDATE todos SET sort_order = 9007199254740991"));
  connection->reset();
  EXPECT_TRUE(validate(file));
}

// Statements on the file stop at the time limit, whichever connection runs them.
TEST_F(OutsideDatabase, FileThatTakesTooLongIsInterrupted) {
  const fs::path file = database_with(std::string(old_todos) + "CREATE TABLE app_settings(id INTEGER PRIMARY KEY, json TEXT);");
  auto result = validate_database_file(data_.path(), file, std::chrono::milliseconds(0));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, StorageError::Kind::InvalidBackup);
  EXPECT_TRUE(result.error().detail.starts_with("读取超时")) << result.error().detail;
  EXPECT_EQ(entry_count(data_.path() / "restore-temp"), 0u);
  EXPECT_TRUE(validate(file)) << "the same file within the ordinary limit";
}

// A path that does not exist is reported as an Io error, not as an invalid backup.
TEST_F(OutsideDatabase, MissingFileIsAFileError) {
  auto result = validate(outside_.path() / "gone.db");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, StorageError::Kind::Io);
}

}  // namespace
}  // namespace pinlet::storage
