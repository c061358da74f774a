#include "storage/save.hpp"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/auto_backup.hpp"
#include "storage/record_json.hpp"
#include "storage/result_steps.hpp"
#include "storage/tables.hpp"

namespace pinlet::storage {

namespace {

using sqlite::Statement;

std::vector<std::string_view> split_columns(std::string_view columns) {
  std::vector<std::string_view> names;
  for (std::size_t start = 0; start <= columns.size();) {
    std::size_t end = std::min(columns.find(',', start), columns.size());
    names.push_back(columns.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Insert, or update an existing id only when some column differs, so that re-saving unchanged
// records writes nothing. Text compares byte for byte (tags.name is NOCASE: a case change is a change).
std::string upsert_sql(const Table& table) {
  auto names = split_columns(table.columns);
  std::string placeholders, assignments, differs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name(names[i]);
    placeholders += (i ? ",?" : "?") + std::to_string(i + 1);
    if (i == 0) continue;
    assignments += (i > 1 ? "," : "") + name + "=excluded." + name;
    differs += (i > 1 ? " OR " : "") + name + " IS NOT excluded." + name + " COLLATE BINARY";
  }
  std::string table_name(table.name), columns(table.columns);
  return "INSERT INTO " + table_name + "(" + columns + ") VALUES (" + placeholders +
         ") ON CONFLICT(id) DO UPDATE SET " + assignments + " WHERE " + differs;
}

template <class... Values>
void bind_values(Statement& statement, const Values&... values) {
  int index = 0;
  (statement.bind(++index, values), ...);
}

StorageResult<std::string> compact_json(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& failure) {
    return std::unexpected(StorageError::json(failure.what()));
  }
}

StorageResult<std::unordered_set<std::string>> stored_ids(sqlite3* db, std::string_view table) {
  auto statement = Statement::prepare(db, "SELECT id FROM " + std::string(table));
  if (!statement) return std::unexpected(statement.error());
  std::unordered_set<std::string> ids;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return ids;
    sqlite::RowReader reader(*statement);
    ids.insert(reader.text());
    if (reader.error()) return std::unexpected(*reader.error());
  }
}

// Deletes the rows whose ids none of `records` holds.
template <class Record>
StorageResult<void> delete_missing(sqlite3* db, std::string_view table, const std::vector<Record>& records) {
  auto stored = stored_ids(db, table);
  if (!stored) return std::unexpected(stored.error());
  for (const Record& record : records) stored->erase(record.id);
  if (stored->empty()) return {};
  auto remove = Statement::prepare(db, "DELETE FROM " + std::string(table) + " WHERE id = ?1", true);
  if (!remove) return std::unexpected(remove.error());
  for (const std::string& id : *stored) {
    if (auto removed = remove->bind(1, id).run(); !removed) return removed;
  }
  return {};
}

template <class Record, class Bind>
StorageResult<void> upsert_all(sqlite3* db, const Table& table, const std::vector<Record>& records, Bind bind) {
  if (records.empty()) return {};
  auto upsert = Statement::prepare(db, upsert_sql(table), true);
  if (!upsert) return std::unexpected(upsert.error());
  for (const Record& record : records) {
    if (auto bound = bind(*upsert, record); !bound) return bound;
    if (auto ran = upsert->run(); !ran) return ran;
  }
  return {};
}

StorageResult<void> bind_category(Statement& s, const CategoryRecord& c) {
  bind_values(s, c.id, c.title, c.kind, c.sort_order, c.content, c.created_at, c.updated_at, c.is_floating,
              c.float_left, c.float_top, c.float_width, c.float_height, c.is_float_pinned, c.is_archived,
              c.archived_at, c.archived_from_index);
  return {};
}

StorageResult<void> bind_tag(Statement& s, const TagRecord& t) {
  bind_values(s, t.id, t.name, t.color, t.sort_order);
  return {};
}

StorageResult<void> bind_todo(Statement& s, const TodoRecord& t) {
  bind_values(s, t.id, t.title, t.is_done, t.created_at, t.completed_at, t.due_date, t.remind_at, t.reminder_fired,
              t.notes, t.sort_order, t.priority, t.category_id, t.repeat_rule, t.repeat_series_id,
              t.repeat_parent_id, steps_to_json(t.steps), t.deleted_at);
  return {};
}

StorageResult<void> bind_note(Statement& s, const NoteRecord& n) {
  bind_values(s, n.id, n.title, n.content, n.created_at, n.updated_at, n.sort_order);
  return {};
}

StorageResult<void> bind_template(Statement& s, const TodoTemplate& t) {
  auto tag_ids = compact_json(t.tag_ids);
  if (!tag_ids) return std::unexpected(tag_ids.error());
  bind_values(s, t.id, t.name, t.title, t.notes, t.priority, *tag_ids, steps_to_json(t.steps), t.due_offset_days,
              t.created_at, t.updated_at, t.sort_order);
  return {};
}

StorageResult<void> bind_preset(Statement& s, const QuickAddPreset& p) {
  auto tag_ids = compact_json(p.tag_ids);
  if (!tag_ids) return std::unexpected(tag_ids.error());
  bind_values(s, p.id, p.name, p.due_offset_days, p.reminder_time, p.priority, *tag_ids, p.repeat_rule,
              p.created_at, p.updated_at, p.sort_order);
  return {};
}

StorageResult<void> bind_filter(Statement& s, const SavedFilter& f) {
  auto tag_ids = compact_json(f.tag_ids);
  if (!tag_ids) return std::unexpected(tag_ids.error());
  auto priorities = compact_json(f.priorities);
  if (!priorities) return std::unexpected(priorities.error());
  bind_values(s, f.id, f.name, f.scope, f.list_filter, *tag_ids, *priorities, f.reminder, f.created_at,
              f.updated_at, f.sort_order);
  return {};
}

StorageResult<void> bind_reminder(Statement& s, const AdvancedReminder& r) {
  bind_values(s, r.id, r.todo_id, r.remind_at, r.kind, r.label, r.offset_minutes, r.repeat_interval_minutes,
              r.repeat_remaining, r.status, r.fired_at, r.dismissed_at, r.created_at, r.updated_at);
  return {};
}

StorageResult<std::unordered_map<std::string, std::string>> stored_tag_names(sqlite3* db) {
  auto statement = Statement::prepare(db, "SELECT id,name FROM tags");
  if (!statement) return std::unexpected(statement.error());
  std::unordered_map<std::string, std::string> names;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return names;
    sqlite::RowReader reader(*statement);
    std::string id = reader.text();
    names.emplace(std::move(id), reader.text());
    if (reader.error()) return std::unexpected(*reader.error());
  }
}

// Gives every stored tag that changes its name a name no other tag can hold (a control
// character and its unique id), so that tags can swap names within one save.
StorageResult<void> release_changing_tag_names(sqlite3* db, const std::vector<TagRecord>& tags,
                                               const std::unordered_map<std::string, std::string>& stored) {
  std::optional<Statement> rename;
  for (const TagRecord& tag : tags) {
    auto found = stored.find(tag.id);
    if (found == stored.end() || found->second == tag.name) continue;
    if (!rename) {
      auto prepared = Statement::prepare(db, "UPDATE tags SET name = char(1) || id WHERE id = ?1");
      if (!prepared) return std::unexpected(prepared.error());
      rename.emplace(std::move(*prepared));
    }
    if (auto renamed = rename->bind(1, tag.id).run(); !renamed) return renamed;
  }
  return {};
}

struct LinkHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& link) const {
    std::hash<std::string_view> hash;
    return hash(link.first) * 31 + hash(link.second);
  }
};
using LinkSet = std::unordered_set<std::pair<std::string_view, std::string_view>, LinkHash>;

// The links the snapshot asks for. A link to a tag that was stored but that this snapshot
// removes goes with the tag; a link to a tag that is nowhere is kept, and the foreign key refuses it.
LinkSet wanted_links(const AppSnapshot& snapshot, const std::unordered_map<std::string, std::string>& stored_tags) {
  std::unordered_set<std::string_view> snapshot_tags;
  for (const TagRecord& tag : snapshot.tags) snapshot_tags.insert(tag.id);
  LinkSet links;
  for (const TodoRecord& todo : snapshot.todos) {
    for (const std::string& tag_id : todo.tag_ids) {
      bool removed_with_its_tag = !snapshot_tags.contains(tag_id) && stored_tags.contains(tag_id);
      if (!removed_with_its_tag) links.emplace(todo.id, tag_id);
    }
  }
  return links;
}

// Inserts the wanted links that are missing and deletes the stored ones no longer wanted.
StorageResult<void> sync_tag_links(sqlite3* db, const LinkSet& wanted) {
  auto select = Statement::prepare(db, "SELECT todo_id,tag_id FROM todo_tags");
  if (!select) return std::unexpected(select.error());
  std::vector<std::pair<std::string, std::string>> stale;
  LinkSet present;
  std::vector<std::pair<std::string, std::string>> stored;
  while (true) {
    auto row = select->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    sqlite::RowReader reader(*select);
    stored.push_back({reader.text(), reader.text()});
    if (reader.error()) return std::unexpected(*reader.error());
  }
  for (const auto& link : stored) {
    if (wanted.contains(link)) present.insert(link);
    else stale.push_back(link);
  }
  if (!stale.empty()) {
    auto remove = Statement::prepare(db, "DELETE FROM todo_tags WHERE todo_id = ?1 AND tag_id = ?2", true);
    if (!remove) return std::unexpected(remove.error());
    for (const auto& [todo_id, tag_id] : stale) {
      if (auto removed = remove->bind(1, todo_id).bind(2, tag_id).run(); !removed) return removed;
    }
  }
  if (present.size() == wanted.size()) return {};
  auto insert = Statement::prepare(db, "INSERT OR IGNORE INTO todo_tags(todo_id,tag_id) VALUES (?1,?2)", true);
  if (!insert) return std::unexpected(insert.error());
  for (const auto& link : wanted) {
    if (present.contains(link)) continue;
    if (auto inserted = insert->bind(1, link.first).bind(2, link.second).run(); !inserted) return inserted;
  }
  return {};
}

StorageResult<void> store_settings(sqlite3* db, const nlohmann::json& settings) {
  auto text = compact_json(settings);
  if (!text) return std::unexpected(text.error());
  auto upsert = Statement::prepare(db,
                                   "INSERT INTO app_settings(id,json) VALUES (1,?1) ON CONFLICT(id) DO UPDATE "
                                   "SET json=excluded.json WHERE json IS NOT excluded.json");
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->bind(1, *text).run();
}

StorageResult<void> delete_missing_records(sqlite3* db, const AppSnapshot& s) {
  return in_order([&] { return delete_missing(db, kTodosTable.name, s.todos); },
                  [&] { return delete_missing(db, kTagsTable.name, s.tags); },
                  [&] { return delete_missing(db, kCategoriesTable.name, s.categories); },
                  [&] { return delete_missing(db, kNotesTable.name, s.notes); },
                  [&] { return delete_missing(db, kTemplatesTable.name, s.templates); },
                  [&] { return delete_missing(db, kPresetsTable.name, s.quick_add_presets); },
                  [&] { return delete_missing(db, kFiltersTable.name, s.saved_filters); },
                  [&] { return delete_missing(db, kRemindersTable.name, s.advanced_reminders); });
}

StorageResult<void> write_snapshot(sqlite3* db, const AppSnapshot& s) {
  auto tags_before = stored_tag_names(db);
  if (!tags_before) return std::unexpected(tags_before.error());
  LinkSet links = wanted_links(s, *tags_before);
  return in_order([&] { return delete_missing_records(db, s); },
                  [&] { return upsert_all(db, kCategoriesTable, s.categories, bind_category); },
                  [&] { return release_changing_tag_names(db, s.tags, *tags_before); },
                  [&] { return upsert_all(db, kTagsTable, s.tags, bind_tag); },
                  [&] { return upsert_all(db, kTodosTable, s.todos, bind_todo); },
                  [&] { return sync_tag_links(db, links); },
                  [&] { return upsert_all(db, kNotesTable, s.notes, bind_note); },
                  [&] { return upsert_all(db, kTemplatesTable, s.templates, bind_template); },
                  [&] { return upsert_all(db, kPresetsTable, s.quick_add_presets, bind_preset); },
                  [&] { return upsert_all(db, kFiltersTable, s.saved_filters, bind_filter); },
                  [&] { return upsert_all(db, kRemindersTable, s.advanced_reminders, bind_reminder); },
                  [&] { return store_settings(db, s.settings); });
}

}  // namespace

StorageResult<SaveReport> save_all(const Storage& storage, const AppSnapshot& snapshot) {
  auto transaction = sqlite::Transaction::begin(storage.db());
  if (!transaction) return std::unexpected(transaction.error());
  if (auto written = write_snapshot(storage.db(), snapshot); !written) return std::unexpected(written.error());
  if (auto committed = transaction->commit(); !committed) return std::unexpected(committed.error());

  SaveReport report;
  if (auto backed_up = run_automatic_backup(storage, snapshot.settings); !backed_up) {
    report.auto_backup_failure = backed_up.error();
  }
  return report;
}

}  // namespace pinlet::storage
