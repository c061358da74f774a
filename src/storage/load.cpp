#include "storage/load.hpp"

#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <sqlite3.h>

#include "storage/first_run.hpp"
#include "storage/metadata.hpp"
#include "storage/record_json.hpp"
#include "storage/save_limits.hpp"
#include "storage/tables.hpp"

namespace pinlet::storage {

namespace {

// One record per row of `sql`, built by `read(RowReader&)`; the first bad value fails all.
template <class Read>
auto read_rows(const Storage& storage, std::string_view sql, Read read)
    -> StorageResult<std::vector<decltype(read(std::declval<sqlite::RowReader&>()))>> {
  std::vector<decltype(read(std::declval<sqlite::RowReader&>()))> records;
  auto statement = sqlite::Statement::prepare(storage.db(), sql);
  if (!statement) return std::unexpected(statement.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return records;
    sqlite::RowReader reader(*statement);
    records.push_back(read(reader));
    if (reader.error()) return std::unexpected(*reader.error());
  }
}

std::string select_all(const Table& table, std::string_view order) {
  return "SELECT " + std::string(table.columns) + " FROM " + std::string(table.name) + " ORDER BY " + std::string(order);
}

std::vector<TodoStep> steps_or_empty(std::string_view text) { return parse_steps_json(text).value_or(std::vector<TodoStep>{}); }

std::vector<std::string> tag_ids_or_empty(std::string_view text) {
  auto value = parse_json_text(text);
  std::vector<std::string> ids;
  if (!value || !value->is_array()) return ids;
  for (const auto& element : *value) {
    if (!element.is_string()) return {};
    ids.push_back(element.get<std::string>());
  }
  return ids;
}

std::vector<std::int64_t> priorities_or_empty(std::string_view text) {
  auto value = parse_json_text(text);
  std::vector<std::int64_t> priorities;
  if (!value || !value->is_array()) return priorities;
  for (const auto& element : *value) {
    bool fits = element.is_number_integer() &&
                (!element.is_number_unsigned() ||
                 element.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!fits) return {};
    priorities.push_back(element.get<std::int64_t>());
  }
  return priorities;
}

TodoRecord read_todo(sqlite::RowReader& row) {
  TodoRecord todo;
  todo.id = row.text();
  todo.title = row.text();
  todo.is_done = row.boolean();
  todo.created_at = row.text();
  todo.completed_at = row.optional_text();
  todo.due_date = row.optional_text();
  todo.remind_at = row.optional_text();
  todo.reminder_fired = row.boolean();
  todo.notes = row.text();
  todo.sort_order = row.integer();
  todo.priority = row.integer();
  todo.category_id = row.text();
  todo.repeat_rule = row.optional_text();
  todo.repeat_series_id = row.optional_text();
  todo.repeat_parent_id = row.optional_text();
  todo.steps = steps_or_empty(row.text());
  todo.deleted_at = row.optional_text();
  return todo;
}

CategoryRecord read_category(sqlite::RowReader& row) {
  CategoryRecord category;
  category.id = row.text();
  category.title = row.text();
  category.kind = row.integer();
  category.sort_order = row.integer();
  category.content = row.text();
  category.created_at = row.text();
  category.updated_at = row.text();
  category.is_floating = row.boolean();
  category.float_left = row.optional_real();
  category.float_top = row.optional_real();
  category.float_width = row.real();
  category.float_height = row.real();
  category.is_float_pinned = row.boolean();
  category.is_archived = row.boolean();
  category.archived_at = row.optional_text();
  category.archived_from_index = row.optional_integer();
  return category;
}

TagRecord read_tag(sqlite::RowReader& row) {
  TagRecord tag;
  tag.id = row.text();
  tag.name = row.text();
  tag.color = row.text();
  tag.sort_order = row.integer();
  return tag;
}

NoteRecord read_note(sqlite::RowReader& row) {
  NoteRecord note;
  note.id = row.text();
  note.title = row.text();
  note.content = row.text();
  note.created_at = row.text();
  note.updated_at = row.text();
  note.sort_order = row.integer();
  return note;
}

TodoTemplate read_template(sqlite::RowReader& row) {
  TodoTemplate item;
  item.id = row.text();
  item.name = row.text();
  item.title = row.text();
  item.notes = row.text();
  item.priority = row.integer();
  item.tag_ids = tag_ids_or_empty(row.text());
  item.steps = steps_or_empty(row.text());
  item.due_offset_days = row.optional_integer();
  item.created_at = row.text();
  item.updated_at = row.text();
  item.sort_order = row.integer();
  return item;
}

QuickAddPreset read_preset(sqlite::RowReader& row) {
  QuickAddPreset preset;
  preset.id = row.text();
  preset.name = row.text();
  preset.due_offset_days = row.optional_integer();
  preset.reminder_time = row.optional_text();
  preset.priority = row.integer();
  preset.tag_ids = tag_ids_or_empty(row.text());
  preset.repeat_rule = row.optional_text();
  preset.created_at = row.text();
  preset.updated_at = row.text();
  preset.sort_order = row.integer();
  return preset;
}

SavedFilter read_filter(sqlite::RowReader& row) {
  SavedFilter filter;
  filter.id = row.text();
  filter.name = row.text();
  filter.scope = row.text();
  filter.list_filter = row.text();
  filter.tag_ids = tag_ids_or_empty(row.text());
  filter.priorities = priorities_or_empty(row.text());
  filter.reminder = row.text();
  filter.created_at = row.text();
  filter.updated_at = row.text();
  filter.sort_order = row.integer();
  return filter;
}

AdvancedReminder read_reminder(sqlite::RowReader& row) {
  AdvancedReminder reminder;
  reminder.id = row.text();
  reminder.todo_id = row.text();
  reminder.remind_at = row.text();
  reminder.kind = row.text();
  reminder.label = row.text();
  reminder.offset_minutes = row.optional_integer();
  reminder.repeat_interval_minutes = row.optional_integer();
  reminder.repeat_remaining = row.integer();
  reminder.status = row.text();
  reminder.fired_at = row.optional_text();
  reminder.dismissed_at = row.optional_text();
  reminder.created_at = row.text();
  reminder.updated_at = row.text();
  return reminder;
}

// Tag links in one query, sorted by tag id within each to-do.
StorageResult<void> attach_tag_links(const Storage& storage, std::vector<TodoRecord>& todos) {
  std::unordered_map<std::string_view, TodoRecord*> by_id;
  by_id.reserve(todos.size());
  for (TodoRecord& todo : todos) by_id.emplace(todo.id, &todo);
  auto links = read_rows(storage, "SELECT todo_id,tag_id FROM todo_tags ORDER BY todo_id,tag_id",
                         [](sqlite::RowReader& row) { return std::pair<std::string, std::string>{row.text(), row.text()}; });
  if (!links) return std::unexpected(links.error());
  for (auto& [todo_id, tag_id] : *links) {
    if (auto found = by_id.find(todo_id); found != by_id.end()) found->second->tag_ids.push_back(std::move(tag_id));
  }
  return {};
}

StorageResult<nlohmann::json> read_settings(const Storage& storage) {
  auto rows = read_rows(storage, "SELECT json FROM app_settings WHERE id = 1",
                        [](sqlite::RowReader& row) { return row.text(); });
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return nlohmann::json::object();
  auto settings = parse_json_text(rows->front());
  if (!settings) return std::unexpected(StorageError::json(settings.error()));
  return std::move(*settings);
}

StorageResult<MigrationInfo> read_migration(const Storage& storage) {
  auto imported = get_meta(storage, meta_key::legacy_imported);
  if (!imported) return std::unexpected(imported.error());
  auto source = get_meta(storage, meta_key::legacy_source);
  if (!source) return std::unexpected(source.error());
  auto at = get_meta(storage, meta_key::legacy_imported_at);
  if (!at) return std::unexpected(at.error());
  return MigrationInfo{*imported == "1", std::move(*source), std::move(*at)};
}

// Moves a read list into its place in the snapshot, or keeps the first error.
template <class T>
bool take(StorageResult<std::vector<T>> rows, std::vector<T>& into, std::optional<StorageError>& error) {
  if (!rows) {
    error = rows.error();
    return false;
  }
  into = std::move(*rows);
  return true;
}

}  // namespace

StorageResult<bool> database_is_empty(const Storage& storage) {
  auto count = sqlite::first_integer(storage.db(),
                                     "SELECT (SELECT COUNT(*) FROM todos) + (SELECT COUNT(*) FROM categories)");
  if (!count) return std::unexpected(count.error());
  return *count == 0;
}

StorageResult<AppSnapshot> load_all(const Storage& storage) {
  auto empty = database_is_empty(storage);
  if (!empty) return std::unexpected(empty.error());
  if (*empty) return default_snapshot();

  AppSnapshot snapshot;
  std::optional<StorageError> error;
  bool read =
      take(read_rows(storage,
                     select_all(kTodosTable, "sort_order,created_at"),
                     read_todo),
           snapshot.todos, error) &&
      take(read_rows(storage,
                     select_all(kCategoriesTable, "sort_order"),
                     read_category),
           snapshot.categories, error) &&
      take(read_rows(storage, select_all(kTagsTable, "sort_order,name"), read_tag),
           snapshot.tags, error) &&
      take(read_rows(storage,
                     select_all(kNotesTable, "sort_order"),
                     read_note),
           snapshot.notes, error) &&
      take(read_rows(storage,
                     select_all(kTemplatesTable, "sort_order,created_at"),
                     read_template),
           snapshot.templates, error) &&
      take(read_rows(storage,
                     select_all(kPresetsTable, "sort_order,created_at"),
                     read_preset),
           snapshot.quick_add_presets, error) &&
      take(read_rows(storage,
                     select_all(kFiltersTable, "sort_order,created_at"),
                     read_filter),
           snapshot.saved_filters, error) &&
      take(read_rows(storage,
                     select_all(kRemindersTable, "remind_at,created_at"),
                     read_reminder),
           snapshot.advanced_reminders, error);
  if (!read) return std::unexpected(*error);

  if (auto linked = attach_tag_links(storage, snapshot.todos); !linked) return std::unexpected(linked.error());
  auto settings = read_settings(storage);
  if (!settings) return std::unexpected(settings.error());
  snapshot.settings = std::move(*settings);
  auto migration = read_migration(storage);
  if (!migration) return std::unexpected(migration.error());
  snapshot.migration = std::move(*migration);
  snapshot.schema_version = kSchemaVersion;
  return snapshot;
}

StorageResult<AppSnapshot> load_for_page(const Storage& storage) {
  auto snapshot = load_all(storage);
  if (snapshot) fit_save_limits(*snapshot);
  return snapshot;
}

StorageResult<WriteMark> write_mark(const Storage& storage) {
  auto data_version = sqlite::first_integer(storage.db(), "PRAGMA data_version");
  if (!data_version) return std::unexpected(data_version.error());
  return WriteMark{sqlite3_total_changes64(storage.db()), *data_version};
}

void keep_for_first_load(Storage& storage, WriteMark read_at, std::string text) {
  if (!storage.first_load_done) storage.start_text = Storage::StartText{read_at, std::move(text)};
}

std::optional<std::string> take_first_load_text(Storage& storage) {
  storage.first_load_done = true;
  auto kept = std::exchange(storage.start_text, std::nullopt);
  auto now = write_mark(storage);
  if (!kept || !now || kept->read_at != *now) return std::nullopt;
  return std::move(kept->text);
}

}  // namespace pinlet::storage
