/*
 * Reads every table of the database into one snapshot through a generic row loop, then attaches
 * tag links, settings and import metadata. It also keeps the snapshot read at start, as serialized
 * text, for the page's first load. A write mark taken when the text was read is compared with a
 * fresh one, and the text is handed out only when they match: first the main part, then, once, the
 * remaining to-dos.
 */
#include "storage/load.hpp"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <sqlite3.h>

#include "storage/first_run.hpp"
#include "storage/metadata.hpp"
#include "storage/record_columns.hpp"
#include "storage/record_json.hpp"
#include "storage/save_limits.hpp"

namespace pinlet::storage {

namespace {

using namespace record_columns;

// One record per row of `sql`, built by `read(RowReader&)`; the first bad value fails all.
template <class Read>
auto read_rows(const Storage& storage, std::string_view sql, Read read)
    -> StorageResult<std::vector<decltype(read(std::declval<sqlite::RowReader&>()))>> {
  // The element type is whatever `read` returns for one row.
  std::vector<decltype(read(std::declval<sqlite::RowReader&>()))> records;
  auto statement = sqlite::Statement::prepare(storage.db(), sql);
  if (!statement) return std::unexpected(statement.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    // step yields false after the last row, so an empty result gives an empty vector.
    if (!*row) return records;
    sqlite::RowReader reader(*statement);
    records.push_back(read(reader));
    // The row's error is checked only after `read` has taken its columns, and the first error ends
    // the whole read.
    if (reader.error()) return std::unexpected(*reader.error());
  }
}

// Reads a stored record's table in `order` into its list of the snapshot, or keeps the first error.
template <StoredRecord R>
bool read_table(const Storage& storage, std::string_view order, std::vector<R>& into,
                std::optional<StorageError>& error) {
  // The error out-parameter lets load_all chain calls with &&, so the first failing table stops
  // the rest and its error is kept.
  std::string select = "SELECT " + column_list<R>() + " FROM " + table_name<R>() + " ORDER BY " + std::string(order);
  auto rows = read_rows(storage, select, read_record<R>);
  if (!rows) {
    error = rows.error();
    return false;
  }
  into = std::move(*rows);
  return true;
}

// Tag links in one query, sorted by tag id within each to-do.
StorageResult<void> attach_tag_links(const Storage& storage, std::vector<TodoRecord>& todos) {
  std::unordered_map<std::string_view, TodoRecord*> by_id;
  by_id.reserve(todos.size());
  // Keys are views into the to-dos' own ids, so the vector must not grow or move while the map is
  // in use.
  for (TodoRecord& todo : todos) by_id.emplace(todo.id, &todo);
  auto links = read_rows(storage, "SELECT todo_id,tag_id FROM todo_tags ORDER BY todo_id,tag_id",
                         [](sqlite::RowReader& row) { return std::pair<std::string, std::string>{row.text(), row.text()}; });
  if (!links) return std::unexpected(links.error());
  for (auto& [todo_id, tag_id] : *links) {
    // Links whose to-do was not loaded are dropped. Because of the ORDER BY, each to-do's tag ids
    // arrive sorted and are appended in that order.
    if (auto found = by_id.find(todo_id); found != by_id.end()) found->second->tag_ids.push_back(std::move(tag_id));
  }
  return {};
}

StorageResult<nlohmann::json> read_settings(const Storage& storage) {
  auto rows = read_rows(storage, "SELECT json FROM app_settings WHERE id = 1",
                        [](sqlite::RowReader& row) { return row.text(); });
  if (!rows) return std::unexpected(rows.error());
  // No row gives an empty settings object rather than an error.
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
  // Only the exact value "1" counts as imported.
  return MigrationInfo{*imported == "1", std::move(*source), std::move(*at)};
}

}  // namespace

StorageResult<bool> database_is_empty(const Storage& storage) {
  // Other tables do not count, so a database holding only notes or tags still loads as the
  // first-run snapshot.
  auto count = sqlite::first_integer(storage.db(),
                                     "SELECT (SELECT COUNT(*) FROM todos) + (SELECT COUNT(*) FROM categories)");
  if (!count) return std::unexpected(count.error());
  return *count == 0;
}

StorageResult<AppSnapshot> load_all(const Storage& storage) {
  auto empty = database_is_empty(storage);
  if (!empty) return std::unexpected(empty.error());
  // The first-run snapshot is built afresh on each call, so its ids differ between calls, and
  // nothing is stored.
  if (*empty) return default_snapshot();

  AppSnapshot snapshot;
  std::optional<StorageError> error;
  bool read = read_table(storage, "sort_order,created_at", snapshot.todos, error) &&
              read_table(storage, "sort_order", snapshot.categories, error) &&
              read_table(storage, "sort_order,name", snapshot.tags, error) &&
              read_table(storage, "sort_order", snapshot.notes, error) &&
              read_table(storage, "sort_order,created_at", snapshot.templates, error) &&
              read_table(storage, "sort_order,created_at", snapshot.quick_add_presets, error) &&
              read_table(storage, "sort_order,created_at", snapshot.saved_filters, error) &&
              read_table(storage, "remind_at,created_at", snapshot.advanced_reminders, error);
  if (!read) return std::unexpected(*error);

  if (auto linked = attach_tag_links(storage, snapshot.todos); !linked) return std::unexpected(linked.error());
  auto settings = read_settings(storage);
  if (!settings) return std::unexpected(settings.error());
  snapshot.settings = std::move(*settings);
  auto migration = read_migration(storage);
  if (!migration) return std::unexpected(migration.error());
  snapshot.migration = std::move(*migration);
  // The schema version comes from the program's constant, not from the database.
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
  // total_changes64 counts rows this connection changed, and data_version changes when another
  // connection commits; equal marks mean neither happened in between.
  return WriteMark{sqlite3_total_changes64(storage.db()), *data_version};
}

FirstLoadText first_load_text(AppSnapshot snapshot) {
  auto& todos = snapshot.todos;
  // With 1500 to-dos, the first text carries 1000 of them and the rest text the other 500, with a
  // count of 500. With 1000 or fewer there is no rest.
  if (todos.size() <= first_load_todos) return {serialize_app_snapshot(snapshot)};
  const auto first_end = todos.begin() + static_cast<std::ptrdiff_t>(first_load_todos);
  const std::vector<TodoRecord> rest(std::make_move_iterator(first_end), std::make_move_iterator(todos.end()));
  todos.erase(first_end, todos.end());
  return {serialize_app_snapshot(snapshot), serialize_todo_records(rest), rest.size()};
}

void keep_for_first_load(Storage& storage, WriteMark read_at, FirstLoadText text) {
  // Once the first load has run, nothing is kept.
  if (!storage.first_load_done) storage.start_text = Storage::StartText{read_at, std::move(text)};
}

namespace {

// Whether nothing was written since the kept text was read.
bool kept_text_current(const Storage& storage) {
  auto now = write_mark(storage);
  // Also false when no text is kept or when the mark cannot be read.
  return storage.start_text && now && storage.start_text->read_at == *now;
}

}  // namespace

std::optional<FirstLoadText> take_first_load_text(Storage& storage) {
  // exchange marks the first load done on any call, so only the first call can return text; later
  // calls drop whatever is kept.
  const bool first_load = !std::exchange(storage.first_load_done, true);
  if (!first_load || !kept_text_current(storage)) {
    storage.start_text.reset();
    return std::nullopt;
  }
  auto& parts = storage.start_text->parts;
  // The main text is moved out, while the rest stays in storage for take_first_load_rest.
  FirstLoadText first{std::move(parts.text), std::nullopt, parts.rest_count};
  if (!parts.rest) storage.start_text.reset();  // a rest stays for `take_first_load_rest`
  return first;
}

std::optional<std::string> take_first_load_rest(Storage& storage) {
  const bool current = kept_text_current(storage);
  // The kept text is dropped on every call, so the rest is handed out at most once.
  auto kept = std::exchange(storage.start_text, std::nullopt);
  if (!current || !kept->parts.rest) return std::nullopt;
  return std::move(kept->parts.rest);
}

}  // namespace pinlet::storage
