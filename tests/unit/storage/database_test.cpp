/*
 * Checks how open_storage builds and upgrades the database file. A new folder gets the full
 * current schema in WAL mode with foreign keys on, and the tables match what the record column
 * descriptions say. An old file written by write_old_schema is migrated in place, with one safety
 * copy into backups only when it holds boards, a metadata key that keeps the copy from being
 * repeated, and creation times filled in from update times, even after an interrupted migration.
 * The remaining tests cover a later version stamp, plain connections, an uncreatable folder and
 * the metadata helpers.
 */
#include <gtest/gtest.h>

#include "storage/backups.hpp"
#include "storage/load.hpp"
#include "storage/metadata.hpp"
#include "storage/record_columns.hpp"
#include "test_support.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;

// A database as an early version left it: categories without the schema-2 columns and todos
// without the five later columns, with one board and one to-do in it.
void write_old_schema(const std::filesystem::path& data_dir, bool with_board) {
  // exec_on writes the file directly, so the folder must exist first.
  std::filesystem::create_directories(data_dir);
  exec_on(database_path(data_dir), R"sql(
    CREATE TABLE todos (id TEXT PRIMARY KEY, title TEXT NOT NULL, is_done INTEGER NOT NULL,
      created_at TEXT NOT NULL, completed_at TEXT, due_date TEXT, remind_at TEXT, reminder_fired INTEGER NOT NULL,
      notes TEXT NOT NULL, sort_order INTEGER NOT NULL, priority INTEGER NOT NULL, category_id TEXT NOT NULL);
    CREATE TABLE categories (id TEXT PRIMARY KEY, title TEXT NOT NULL, kind INTEGER NOT NULL,
      sort_order INTEGER NOT NULL, content TEXT NOT NULL, updated_at TEXT NOT NULL, is_floating INTEGER NOT NULL,
      float_left REAL, float_top REAL, float_width REAL NOT NULL, float_height REAL NOT NULL,
      is_float_pinned INTEGER NOT NULL, is_archived INTEGER NOT NULL, archived_at TEXT);
    INSERT INTO todos VALUES ('t1','旧',0,'2020-01-01',NULL,NULL,NULL,0,'',0,0,'');)sql");
  // Whether boards exist decides whether a migration makes a safety copy.
  if (with_board) {
    exec_on(database_path(data_dir), R"sql(
      INSERT INTO categories VALUES ('c1','待办',1,0,'','2020-02-02',0,NULL,NULL,300,340,0,0,NULL);
      INSERT INTO categories VALUES ('c2','便签',0,1,'','',0,NULL,NULL,300,340,0,0,NULL);)sql");
  }
}

// Paths of whatever is in backups, or none when the folder has not been made, instead of letting
// the directory iterator throw.
std::vector<std::filesystem::path> backup_files(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(backups_dir(data_dir))) return files;
  for (const auto& entry : std::filesystem::directory_iterator(backups_dir(data_dir))) files.push_back(entry.path());
  return files;
}

TEST(OpenStorage, CreatesTheWholeSchemaInANewFolder) {
  TempDir temp;
  // Two missing levels of folder, to show that opening creates the whole path.
  auto data_dir = temp.path() / "a" / "b";
  Storage storage = open_or_fail(data_dir);

  EXPECT_TRUE(std::filesystem::exists(data_dir / "pinlet.db"));
  // 11 tables and 7 indexes named idx_ make up the full schema.
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 11);
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'"), 7);
  // The five columns the old schema lacked exist in a new file too.
  for (auto column : {"repeat_rule", "repeat_series_id", "repeat_parent_id", "steps_json", "deleted_at"}) {
    EXPECT_EQ(todo_column_exists(storage, column), true) << column;
  }
  EXPECT_EQ(category_column_exists(storage, "ARCHIVED_FROM_INDEX"), false);  // names compare exactly
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM app_meta"), 1);
  EXPECT_EQ(meta_of(storage, "schema_version"), "8");
  // The file is in WAL mode with foreign keys enforced.
  EXPECT_EQ(first_text_of(storage, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(count_of(storage, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(count_of(storage, "PRAGMA synchronous"), 1);  // NORMAL
  // A new database is not copied; there is nothing to keep.
  EXPECT_TRUE(backup_files(data_dir).empty());
}

// A column as PRAGMA table_info reports it: name, type, NOT NULL, default, part of the key.
std::string column_info(std::string_view name, std::string_view type, bool not_null,
                        const std::optional<std::string>& default_value, bool is_key) {
  // A column as one string so whole tables can be compared list to list.
  return std::string(name) + " " + std::string(type) + (not_null ? " not null" : "") +
         (default_value ? " default " + *default_value : "") + (is_key ? " key" : "");
}

std::vector<std::string> stored_columns(const Storage& storage, std::string_view table) {
  std::vector<std::string> columns;
  auto statement = sqlite::Statement::prepare(storage.db(), "PRAGMA table_info(" + std::string(table) + ")");
  EXPECT_TRUE(statement.has_value());
  while (statement && statement->step().value_or(false)) {
    sqlite::RowReader row(*statement);
    row.integer();  // cid
    std::string name = row.text(), type = row.text();
    bool not_null = row.boolean();
    std::optional<std::string> default_value = row.optional_text();
    // The last column is read as a flag, so any key position counts as part of the key.
    columns.push_back(column_info(name, type, not_null, default_value, row.boolean()));
    EXPECT_FALSE(row.error()) << row.error()->detail;
  }
  return columns;
}

// What a new file holds is what the records' descriptions say, the migrated columns included:
// in a new file only they carry a default.
TEST(OpenStorage, CreatesEachRecordTableAsItsRecordDescribesIt) {
  using namespace record_columns;
  TempDir temp;
  Storage storage = open_or_fail(temp.path());
  // Runs the lambda once for each stored record type, with the type as its template parameter.
  StoredRecords::for_each([&]<StoredRecord R>() {
    std::vector<std::string> described;
    visit_columns<R>([&](const auto& each) {
      std::optional<std::string> default_value;
      // A default is expected only on columns added by a migration that name one; columns of the
      // first schema carry none.
      if (each.column.added == Added::by_migration && !each.column.added_default.empty()) {
        default_value = std::string(each.column.added_default);
      }
      described.push_back(column_info(each.column.name, sql_type<ValueOf<decltype(each)>>(), is_not_null(each),
                                      default_value, each.column.is_key));
    });
    EXPECT_EQ(stored_columns(storage, Schema<R>::table), described) << Schema<R>::table;
  });
}

TEST(OpenStorage, ReopeningChangesNothingAndResetsALaterVersion) {
  TempDir temp;
  {
    Storage storage = open_or_fail(temp.path());
    // A version higher than the code knows.
    ASSERT_TRUE(set_meta(storage, "schema_version", "9"));
  }
  Storage storage = open_or_fail(temp.path());
  // Reopening writes the current version back over it and adds no second row.
  EXPECT_EQ(meta_of(storage, "schema_version"), "8");
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM app_meta"), 1);
}

TEST(OpenStorage, MigratesAnOldDatabaseAfterOneSafetyCopy) {
  TempDir temp;
  write_old_schema(temp.path(), true);
  {
    Storage storage = open_or_fail(temp.path());
    // The copy is made before any change, during the open.
    auto copies = backup_files(temp.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].filename().string().starts_with("pinlet-before-schema-2-"));
    // The name has seconds but no milliseconds, unlike the names create_backup gives.
    EXPECT_EQ(copies[0].filename().string().size(), std::string("pinlet-before-schema-2-20240101-120000.db").size());
    // The key records that the copy was made, so reopening does not make another.
    EXPECT_EQ(meta_of(storage, "schema_2_backup"), "1");

    // The copy holds the data as it was before the migration.
    auto copy = open_connection(copies[0]);
    ASSERT_TRUE(copy);
    // Both boards are in the copy.
    EXPECT_EQ(sqlite::first_integer(copy->get(), "SELECT COUNT(*) FROM categories"), 2);

    // Existing boards take their update time as creation time; an empty one stays empty.
    EXPECT_EQ(first_text_of(storage, "SELECT created_at FROM categories WHERE id='c1'"), "2020-02-02");
    EXPECT_EQ(first_text_of(storage, "SELECT created_at FROM categories WHERE id='c2'"), "");

    auto snapshot = load_all(storage);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->todos.size(), 1u);
    EXPECT_TRUE(snapshot->todos[0].steps.empty());
    // Columns added by the migration read back as empty lists and absent values.
    EXPECT_FALSE(snapshot->categories[0].archived_from_index.has_value());
  }
  Storage again = open_or_fail(temp.path());
  // Still one copy after the second open.
  EXPECT_EQ(backup_files(temp.path()).size(), 1u);
}

TEST(OpenStorage, OldDatabaseWithoutBoardsMigratesWithoutACopy) {
  TempDir temp;
  write_old_schema(temp.path(), false);
  Storage storage = open_or_fail(temp.path());
  // Nothing worth copying, so neither the copy nor its key is made, yet the columns are still
  // added.
  EXPECT_TRUE(backup_files(temp.path()).empty());
  EXPECT_EQ(meta_of(storage, "schema_2_backup"), std::nullopt);
  EXPECT_EQ(category_column_exists(storage, "archived_from_index"), true);
}

TEST(OpenStorage, RepairsCreationTimesLeftEmptyByAnInterruptedMigration) {
  TempDir temp;
  {
    // A created_at left empty beside a set updated_at is the state an interrupted fill would
    // leave.
    Storage storage = open_or_fail(temp.path());
    // As if the process died between adding the column and filling it.
    ASSERT_TRUE(execute_sql(storage,
                            "INSERT INTO categories(id,title,kind,sort_order,content,created_at,updated_at,"
                            "is_floating,float_width,float_height,is_float_pinned,is_archived) "
                            "VALUES ('c1','待办',1,0,'','','2021-03-03',0,300,340,0,0)"));
  }
  Storage storage = open_or_fail(temp.path());
  // The open fills it from updated_at again.
  EXPECT_EQ(first_text_of(storage, "SELECT created_at FROM categories"), "2021-03-03");
}

TEST(OpenConnection, KeepsTheFilesJournalModeAndEnforcesNoForeignKeys) {
  TempDir temp;
  { Storage storage = open_or_fail(temp.path()); }
  auto connection = open_connection(database_path(temp.path()));
  ASSERT_TRUE(connection);
  // WAL mode is a property of the file, so a plain connection sees it too.
  EXPECT_EQ(sqlite::first_text(connection->get(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sqlite::first_integer(connection->get(), "PRAGMA foreign_keys"), 0);
  // A link to rows that do not exist is accepted, so this connection enforces no foreign keys.
  EXPECT_TRUE(sqlite::execute(connection->get(), "INSERT INTO todo_tags VALUES ('nobody','nothing')"));
}

TEST(OpenStorage, FailsWithAFileErrorWhenTheFolderCannotBeMade) {
  TempDir temp;
  // A regular file stands where a folder would have to be made.
  write_bytes(temp.path() / "file", "x");
  auto storage = open_storage(temp.path() / "file" / "data");
  ASSERT_FALSE(storage);
  EXPECT_EQ(storage.error().kind, StorageError::Kind::Io);
}

// An empty value is distinct from a missing key, and a second set of a key replaces its value in
// the same row.
TEST(Metadata, MissingKeyIsNothingAndSettingTwiceKeepsOneRow) {
  TempDir temp;
  Storage storage = open_or_fail(temp.path());
  EXPECT_EQ(meta_of(storage, "nothing"), std::nullopt);
  ASSERT_TRUE(set_meta(storage, "k", ""));
  EXPECT_EQ(meta_of(storage, "k"), "");
  ASSERT_TRUE(set_meta(storage, "k", "2"));
  EXPECT_EQ(meta_of(storage, "k"), "2");
  EXPECT_EQ(count_of(storage, "SELECT COUNT(*) FROM app_meta WHERE key='k'"), 1);
}

}  // namespace
}  // namespace pinlet::storage
