/*
 * Creates the tables and indexes, takes a one-time copy of the file before categories gains its
 * schema-2 columns, and adds any later columns a table still lacks. create_schema runs one text of
 * CREATE … IF NOT EXISTS statements, so it changes nothing on a file that already has them.
 * take_schema_2_safety_copy copies only when a schema-2 column is missing, categories has rows and
 * no marker is stored, and it writes the marker after the copy. migrate_columns walks every stored
 * record type, stopping at the first error, and then fills empty category creation times. The copy
 * has to be taken before migrate_columns, because once the columns exist safety_copy_needed
 * reports false and nothing is copied.
 */
#include "storage/schema.hpp"

#include <string>

#include "storage/backups.hpp"
#include "storage/file_io.hpp"
#include "storage/metadata.hpp"
#include "storage/record_columns.hpp"
#include "storage/result_steps.hpp"
#include "storage/time_stamps.hpp"

namespace pinlet::storage {

namespace {

using namespace record_columns;
using namespace std::string_literals;

// The tables and their indexes, in the order a new file creates them. A record's table comes
// from its description; todos gains its later columns from the migrations, on a new database as
// on an old one.
const std::string& schema_batch() {
  // A static set by a lambda, so the text is built on the first call and every later call returns
  // the same string.
  static const std::string batch = [] {
    std::string statements;
    for (const std::string& statement : {
             "CREATE TABLE IF NOT EXISTS app_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"s,
             create_table_sql<TodoRecord>(),
             "CREATE INDEX IF NOT EXISTS idx_todos_category_sort ON todos(category_id, is_done, sort_order)"s,
             "CREATE INDEX IF NOT EXISTS idx_todos_due ON todos(due_date, is_done)"s,
             create_table_sql<CategoryRecord>(),
             create_table_sql<TagRecord>(),
             "CREATE TABLE IF NOT EXISTS todo_tags ("
             "todo_id TEXT NOT NULL REFERENCES todos(id) ON DELETE CASCADE, "
             "tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE, "
             "PRIMARY KEY(todo_id, tag_id))"s,
             create_table_sql<TodoTemplate>(),
             "CREATE INDEX IF NOT EXISTS idx_todo_templates_sort ON todo_templates(sort_order, created_at)"s,
             create_table_sql<QuickAddPreset>(),
             "CREATE INDEX IF NOT EXISTS idx_quick_add_presets_sort ON quick_add_presets(sort_order, created_at)"s,
             create_table_sql<SavedFilter>(),
             "CREATE INDEX IF NOT EXISTS idx_saved_filters_sort ON saved_filters(sort_order, created_at)"s,
             create_table_sql<AdvancedReminder>(),
             "CREATE INDEX IF NOT EXISTS idx_advanced_reminders_due ON advanced_reminders(status, remind_at)"s,
             "CREATE INDEX IF NOT EXISTS idx_advanced_reminders_todo ON advanced_reminders(todo_id, created_at)"s,
             create_table_sql<NoteRecord>(),
             "CREATE TABLE IF NOT EXISTS app_settings (id INTEGER PRIMARY KEY CHECK(id = 1), json TEXT NOT NULL)"s,
         }) {
      // Each statement gets its own terminator, so the list becomes one text, e.g. two statements
      // give "A;\nB;\n".
      statements += statement + ";\n";
    }
    return statements;
  }();
  return batch;
}

// A file from before schema 2 lacks a column that schema added to categories.
StorageResult<bool> safety_copy_needed(const Storage& storage) {
  for (const AddedColumn& added : added_columns<CategoryRecord>()) {
    // Only columns marked as added in schema 2 decide whether a copy is needed; columns from any
    // other schema are passed over.
    if (added.added != Added::in_schema_2) continue;
    auto exists = column_exists(storage, Schema<CategoryRecord>::table, added.name);
    if (!exists) return std::unexpected(exists.error());
    // One absent column is enough. A failed lookup is passed up rather than read as either answer.
    if (!*exists) return true;
  }
  // Every schema-2 column is present, or the record lists none.
  return false;
}

template <StoredRecord R>
StorageResult<void> add_missing_columns(const Storage& storage) {
  // Each listed column is checked against the live table before it is altered. An open that
  // stopped between two ALTERs therefore adds only the columns still absent.
  for (const AddedColumn& added : added_columns<R>()) {
    auto exists = column_exists(storage, Schema<R>::table, added.name);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) continue;
    // The first failing ALTER returns its error, and the columns added before it stay.
    if (auto altered = execute_sql(storage, added.add_statement); !altered) return altered;
  }
  return {};
}

}  // namespace

StorageResult<void> create_schema(const Storage& storage) { return execute_sql(storage, schema_batch()); }

StorageResult<void> take_schema_2_safety_copy(const Storage& storage) {
  auto needed = safety_copy_needed(storage);
  if (!needed) return std::unexpected(needed.error());
  if (!*needed) return {};

  // An empty categories table has nothing to lose, so no copy is taken.
  auto categories = sqlite::first_integer(storage.db(), "SELECT COUNT(*) FROM categories");
  if (!categories) return std::unexpected(categories.error());
  if (*categories == 0) return {};
  // The marker keeps the copy to once per database. If the copy was taken but a later ALTER
  // failed, the next open still finds a column missing, then finds the marker and copies nothing.
  auto marker = get_meta(storage, meta_key::schema_2_backup);
  if (!marker) return std::unexpected(marker.error());
  if (*marker) return {};

  // The folder must exist before copy_database writes into it. The file name carries the local
  // time stamp of the copy.
  std::filesystem::path folder = backups_dir(storage.data_dir);
  if (auto created = create_folders(folder); !created) return created;
  auto name = "pinlet-before-schema-2-" + local_file_stamp(Clock::now()) + ".db";
  // The copy runs first and the marker second, so an open stopped between them leaves no marker
  // and the copy is taken again next time.
  return in_order([&] { return copy_database(storage, folder / name); },
                  [&] { return set_meta(storage, meta_key::schema_2_backup, "1"); });
}

StorageResult<void> migrate_columns(const Storage& storage) {
  // A default-constructed result holds success, so the first record type runs.
  StorageResult<void> migrated;
  StoredRecords::for_each([&]<StoredRecord R>() {
    // Once one type has failed, `migrated` holds the error and the remaining types are skipped.
    if (migrated) migrated = add_missing_columns<R>(storage);
  });
  if (!migrated) return migrated;
  // Runs on every open, not only after the ALTER, so that a crash between the two cannot leave
  // categories without a creation time.
  return execute_sql(storage, "UPDATE categories SET created_at = updated_at WHERE created_at = ''");
}

}  // namespace pinlet::storage
