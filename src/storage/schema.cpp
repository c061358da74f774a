#include "storage/schema.hpp"

#include <array>

#include "storage/backups.hpp"
#include "storage/file_io.hpp"
#include "storage/metadata.hpp"
#include "storage/result_steps.hpp"
#include "storage/time_stamps.hpp"

namespace pinlet::storage {

namespace {

// todos gets its last five columns from the migrations, on a new database as on an old one.
constexpr std::string_view kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS app_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS todos (
  id TEXT PRIMARY KEY, title TEXT NOT NULL, is_done INTEGER NOT NULL, created_at TEXT NOT NULL,
  completed_at TEXT, due_date TEXT, remind_at TEXT, reminder_fired INTEGER NOT NULL, notes TEXT NOT NULL,
  sort_order INTEGER NOT NULL, priority INTEGER NOT NULL, category_id TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS idx_todos_category_sort ON todos(category_id, is_done, sort_order);
CREATE INDEX IF NOT EXISTS idx_todos_due ON todos(due_date, is_done);
CREATE TABLE IF NOT EXISTS categories (
  id TEXT PRIMARY KEY, title TEXT NOT NULL, kind INTEGER NOT NULL, sort_order INTEGER NOT NULL,
  content TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, is_floating INTEGER NOT NULL,
  float_left REAL, float_top REAL, float_width REAL NOT NULL, float_height REAL NOT NULL,
  is_float_pinned INTEGER NOT NULL, is_archived INTEGER NOT NULL, archived_at TEXT, archived_from_index INTEGER);
CREATE TABLE IF NOT EXISTS tags (
  id TEXT PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE UNIQUE, color TEXT NOT NULL, sort_order INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS todo_tags (
  todo_id TEXT NOT NULL REFERENCES todos(id) ON DELETE CASCADE,
  tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(todo_id, tag_id));
CREATE TABLE IF NOT EXISTS todo_templates (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL, notes TEXT NOT NULL, priority INTEGER NOT NULL,
  tag_ids_json TEXT NOT NULL, steps_json TEXT NOT NULL, due_offset_days INTEGER, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL, sort_order INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS idx_todo_templates_sort ON todo_templates(sort_order, created_at);
CREATE TABLE IF NOT EXISTS quick_add_presets (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, due_offset_days INTEGER, reminder_time TEXT, priority INTEGER NOT NULL,
  tag_ids_json TEXT NOT NULL, repeat_rule TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  sort_order INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS idx_quick_add_presets_sort ON quick_add_presets(sort_order, created_at);
CREATE TABLE IF NOT EXISTS saved_filters (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, scope TEXT NOT NULL, list_filter TEXT NOT NULL,
  tag_ids_json TEXT NOT NULL, priorities_json TEXT NOT NULL, reminder TEXT NOT NULL, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL, sort_order INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS idx_saved_filters_sort ON saved_filters(sort_order, created_at);
CREATE TABLE IF NOT EXISTS advanced_reminders (
  id TEXT PRIMARY KEY, todo_id TEXT NOT NULL, remind_at TEXT NOT NULL, kind TEXT NOT NULL, label TEXT NOT NULL,
  offset_minutes INTEGER, repeat_interval_minutes INTEGER, repeat_remaining INTEGER NOT NULL,
  status TEXT NOT NULL, fired_at TEXT, dismissed_at TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS idx_advanced_reminders_due ON advanced_reminders(status, remind_at);
CREATE INDEX IF NOT EXISTS idx_advanced_reminders_todo ON advanced_reminders(todo_id, created_at);
CREATE TABLE IF NOT EXISTS legacy_notes (
  id TEXT PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT NULL, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL, sort_order INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS app_settings (id INTEGER PRIMARY KEY CHECK(id = 1), json TEXT NOT NULL);
)sql";

struct ColumnMigration {
  bool on_categories;
  std::string_view column;
  std::string_view add_statement;
};

constexpr std::array kColumnMigrations{
    ColumnMigration{true, "created_at", "ALTER TABLE categories ADD COLUMN created_at TEXT NOT NULL DEFAULT ''"},
    ColumnMigration{true, "archived_from_index", "ALTER TABLE categories ADD COLUMN archived_from_index INTEGER"},
    ColumnMigration{false, "repeat_rule", "ALTER TABLE todos ADD COLUMN repeat_rule TEXT"},
    ColumnMigration{false, "repeat_series_id", "ALTER TABLE todos ADD COLUMN repeat_series_id TEXT"},
    ColumnMigration{false, "repeat_parent_id", "ALTER TABLE todos ADD COLUMN repeat_parent_id TEXT"},
    ColumnMigration{false, "steps_json", "ALTER TABLE todos ADD COLUMN steps_json TEXT NOT NULL DEFAULT '[]'"},
    ColumnMigration{false, "deleted_at", "ALTER TABLE todos ADD COLUMN deleted_at TEXT"},
};

StorageResult<bool> safety_copy_needed(const Storage& storage) {
  auto has_created_at = category_column_exists(storage, "created_at");
  if (!has_created_at) return std::unexpected(has_created_at.error());
  if (!*has_created_at) return true;
  auto has_archived_from_index = category_column_exists(storage, "archived_from_index");
  if (!has_archived_from_index) return std::unexpected(has_archived_from_index.error());
  return !*has_archived_from_index;
}

}  // namespace

StorageResult<void> create_schema(const Storage& storage) { return execute_sql(storage, kSchemaBatch); }

StorageResult<void> take_schema_2_safety_copy(const Storage& storage) {
  auto needed = safety_copy_needed(storage);
  if (!needed) return std::unexpected(needed.error());
  if (!*needed) return {};

  auto categories = sqlite::first_integer(storage.db(), "SELECT COUNT(*) FROM categories");
  if (!categories) return std::unexpected(categories.error());
  if (*categories == 0) return {};
  auto marker = get_meta(storage, meta_key::schema_2_backup);
  if (!marker) return std::unexpected(marker.error());
  if (*marker) return {};

  std::filesystem::path folder = backups_dir(storage.data_dir);
  if (auto created = create_folders(folder); !created) return created;
  auto name = "pinlet-before-schema-2-" + local_file_stamp(Clock::now()) + ".db";
  return in_order([&] { return copy_database(storage, folder / name); },
                  [&] { return set_meta(storage, meta_key::schema_2_backup, "1"); });
}

StorageResult<void> migrate_columns(const Storage& storage) {
  for (const ColumnMigration& migration : kColumnMigrations) {
    auto exists = migration.on_categories ? category_column_exists(storage, migration.column)
                                          : todo_column_exists(storage, migration.column);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) continue;
    if (auto added = execute_sql(storage, migration.add_statement); !added) return added;
  }
  // Runs on every open, not only after the ALTER, so that a crash between the two cannot leave
  // categories without a creation time.
  return execute_sql(storage, "UPDATE categories SET created_at = updated_at WHERE created_at = ''");
}

}  // namespace pinlet::storage
