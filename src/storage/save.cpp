#include "storage/save.hpp"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/auto_backup.hpp"
#include "storage/record_columns.hpp"
#include "storage/result_steps.hpp"

namespace pinlet::storage {

namespace {

using namespace record_columns;
using sqlite::Statement;

// Insert, or update an existing id only when some column differs, so that re-saving unchanged
// records writes nothing. Text compares byte for byte (tags.name is NOCASE: a case change is a change).
template <StoredRecord R>
std::string upsert_sql() {
  // Column 0 is the id (the scan reads ids from column 0), so it gets a placeholder but is neither
  // assigned nor compared.
  const auto& names = column_names<R>();
  std::string placeholders, assignments, differs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name(names[i]);
    // Example with columns id,title,done: placeholders "?1,?2,?3", assignments
    // "title=excluded.title,done=excluded.done", differs "title IS NOT excluded.title COLLATE
    // BINARY OR done IS NOT excluded.done COLLATE BINARY".
    placeholders += (i ? ",?" : "?") + std::to_string(i + 1);
    if (i == 0) continue;
    assignments += (i > 1 ? "," : "") + name + "=excluded." + name;
    // IS NOT counts NULL against NULL as equal and NULL against a value as different; COLLATE
    // BINARY overrides a column's own collation for the comparison.
    differs += (i > 1 ? " OR " : "") + name + " IS NOT excluded." + name + " COLLATE BINARY";
  }
  // The WHERE of DO UPDATE skips the update when no column differs, so an unchanged row is not
  // rewritten.
  return "INSERT INTO " + table_name<R>() + "(" + column_list<R>() + ") VALUES (" + placeholders +
         ") ON CONFLICT(id) DO UPDATE SET " + assignments + " WHERE " + differs;
}

// A NULL column gives a null pointer and zero bytes, hence the empty fallback; the view points
// into SQLite's row buffer and is valid only until the next step or reset.
std::string_view column_view(sqlite3_stmt* row, int i) {
  auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
  return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(row, i))};
}

// Exact equality of a stored value and the value a save would bind: same type, same bytes.
bool column_equals(sqlite3_stmt* row, int i, std::string_view text) {
  // Types must match as well: stored integer 1 against text "1" counts as changed, so the record
  // is written again.
  return sqlite3_column_type(row, i) == SQLITE_TEXT && column_view(row, i) == text;
}
bool column_equals(sqlite3_stmt* row, int i, std::int64_t value) {
  return sqlite3_column_type(row, i) == SQLITE_INTEGER && sqlite3_column_int64(row, i) == value;
}
// A bool is stored as the integer 0 or 1.
bool column_equals(sqlite3_stmt* row, int i, bool value) { return column_equals(row, i, std::int64_t{value}); }
bool column_equals(sqlite3_stmt* row, int i, double value) {
  return sqlite3_column_type(row, i) == SQLITE_FLOAT && sqlite3_column_double(row, i) == value;
}
template <class T>
bool column_equals(sqlite3_stmt* row, int i, const std::optional<T>& value) {
  // An empty optional matches only a stored NULL; a filled one compares its value.
  return value ? column_equals(row, i, *value) : sqlite3_column_type(row, i) == SQLITE_NULL;
}

template <StoredRecord R>
StorageResult<void> delete_ids(sqlite3* db, const std::vector<std::string>& ids) {
  // An empty list prepares no statement.
  if (ids.empty()) return {};
  auto remove = Statement::prepare(db, "DELETE FROM " + table_name<R>() + " WHERE id = ?1", true);
  if (!remove) return std::unexpected(remove.error());
  for (const std::string& id : ids) {
    if (auto removed = remove->bind(1, id).run(); !removed) return removed;
  }
  return {};
}

// Scans the stored rows of the records' table once: deletes the rows whose ids the snapshot no
// longer holds, and marks in `unchanged` the records whose stored row already holds every value,
// so that the upserts skip them. A record whose id occurs twice is always written.
template <StoredRecord R>
StorageResult<void> delete_missing_and_find_unchanged(sqlite3* db, const std::vector<R>& records,
                                                      std::vector<bool>& unchanged) {
  // The largest size_t can never be a real index, so it marks an id met more than once.
  constexpr std::size_t kRepeated = static_cast<std::size_t>(-1);
  std::unordered_map<std::string_view, std::size_t> index_of;
  index_of.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Keys are views into the records' own ids. Example: ids a,b,a map a to kRepeated and b to 1;
    // neither a is marked unchanged, so both are upserted and the later one wins.
    auto [found, added] = index_of.try_emplace(records[i].id, i);
    if (!added) found->second = kRepeated;
  }
  // Every record starts as changed, so a record with no stored row is always written.
  unchanged.assign(records.size(), false);

  auto scan = Statement::prepare(db, "SELECT " + column_list<R>() + " FROM " + table_name<R>());
  if (!scan) return std::unexpected(scan.error());
  std::vector<std::string> gone;
  while (true) {
    auto row = scan->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // The id view is used only before the next step; gone copies it into a string because the view
    // dies with the row.
    std::string_view id = column_view(scan->get(), 0);
    auto found = index_of.find(id);
    // Missing ids are only collected here and deleted after the scan ends, so the table is not
    // changed under the open SELECT.
    if (found == index_of.end()) {
      gone.emplace_back(id);
    } else if (found->second != kRepeated) {
      // The SELECT lists columns in column_list order, so a record's column index is also the
      // row's column index.
      auto same = visit_column_values(records[found->second], [&](int index, const auto& value) {
        return column_equals(scan->get(), index, value);
      });
      if (!same) return std::unexpected(same.error());
      unchanged[found->second] = *same;
    }
  }
  return delete_ids<R>(db, gone);
}

template <StoredRecord R>
StorageResult<void> upsert_changed(sqlite3* db, const std::vector<R>& records, const std::vector<bool>& unchanged) {
  // Prepared lazily: a table whose records are all unchanged prepares no upsert.
  std::optional<Statement> upsert;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (unchanged[i]) continue;
    if (!upsert) {
      auto prepared = Statement::prepare(db, upsert_sql<R>(), true);
      if (!prepared) return std::unexpected(prepared.error());
      upsert.emplace(std::move(*prepared));
    }
    auto bound = visit_column_values(records[i], [&](int index, const auto& value) {
      // Parameters are numbered from 1 while column indexes start at 0, hence index + 1; ?1 is the
      // id.
      upsert->bind(index + 1, value);
      return true;
    });
    if (!bound) return std::unexpected(bound.error());
    if (auto ran = upsert->run(); !ran) return ran;
  }
  return {};
}

// Maps each stored tag id to its name as it stands before any write of this save.
StorageResult<std::unordered_map<std::string, std::string>> stored_tag_names(sqlite3* db) {
  auto statement = Statement::prepare(db, "SELECT id,name FROM tags");
  if (!statement) return std::unexpected(statement.error());
  std::unordered_map<std::string, std::string> names;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return names;
    sqlite::RowReader reader(*statement);
    // The id is read into its own variable first: two reader.text() calls as arguments of one call
    // could run in either order.
    std::string id = reader.text();
    names.emplace(std::move(id), reader.text());
    // The reader's error is checked once, after both columns have been read.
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
    // Tags not stored yet, or keeping their name, are left alone. Example: A "work" and B "home"
    // swap; first A becomes char(1)||"A" and B char(1)||"B", then the upserts give A "home" and B
    // "work" without two tags ever sharing a name.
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

// Combines the two string hashes, so equal pairs always hash alike.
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
      // Example: a to-do lists tag t; if t is stored but absent from the snapshot, the link is
      // dropped; if t is in neither, the link stays and its insert fails.
      bool removed_with_its_tag = !snapshot_tags.contains(tag_id) && stored_tags.contains(tag_id);
      if (!removed_with_its_tag) links.emplace(todo.id, tag_id);
    }
  }
  return links;
}

// Deletes the stored links no longer wanted and inserts the wanted ones that are missing;
// links already stored cost one lookup and no copy.
StorageResult<void> sync_tag_links(sqlite3* db, LinkSet missing) {
  auto select = Statement::prepare(db, "SELECT todo_id,tag_id FROM todo_tags");
  if (!select) return std::unexpected(select.error());
  std::vector<std::pair<std::string, std::string>> stale;
  while (true) {
    auto row = select->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // Both views live only until the next step: the erase finishes before it, and stale copies
    // them into strings.
    std::pair link(column_view(select->get(), 0), column_view(select->get(), 1));
    if (missing.erase(link) == 0) stale.emplace_back(link.first, link.second);
  }
  if (!stale.empty()) {
    auto remove = Statement::prepare(db, "DELETE FROM todo_tags WHERE todo_id = ?1 AND tag_id = ?2", true);
    if (!remove) return std::unexpected(remove.error());
    for (const auto& [todo_id, tag_id] : stale) {
      if (auto removed = remove->bind(1, todo_id).bind(2, tag_id).run(); !removed) return removed;
    }
  }
  if (missing.empty()) return {};
  auto insert = Statement::prepare(db, "INSERT OR IGNORE INTO todo_tags(todo_id,tag_id) VALUES (?1,?2)", true);
  if (!insert) return std::unexpected(insert.error());
  for (const auto& [todo_id, tag_id] : missing) {
    if (auto inserted = insert->bind(1, todo_id).bind(2, tag_id).run(); !inserted) return inserted;
  }
  return {};
}

// Settings live in the single row with id 1; the WHERE skips the write when the stored JSON text
// is byte-equal.
StorageResult<void> store_settings(sqlite3* db, const nlohmann::json& settings) {
  auto text = compact_json(settings);
  if (!text) return std::unexpected(text.error());
  auto upsert = Statement::prepare(db,
                                   "INSERT INTO app_settings(id,json) VALUES (1,?1) ON CONFLICT(id) DO UPDATE "
                                   "SET json=excluded.json WHERE json IS NOT excluded.json");
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->bind(1, *text).run();
}

// Which records of each list already sit unchanged in their table.
struct UnchangedRecords {
  // One flag list per snapshot list; flag i belongs to record i of that list, set by the scan and
  // read by the upserts.
  std::vector<bool> todos, tags, categories, notes, templates, presets, filters, reminders;
};

StorageResult<void> delete_missing_records(sqlite3* db, const AppSnapshot& s, UnchangedRecords& u) {
  return in_order([&] { return delete_missing_and_find_unchanged(db, s.todos, u.todos); },
                  [&] { return delete_missing_and_find_unchanged(db, s.tags, u.tags); },
                  [&] { return delete_missing_and_find_unchanged(db, s.categories, u.categories); },
                  [&] { return delete_missing_and_find_unchanged(db, s.notes, u.notes); },
                  [&] { return delete_missing_and_find_unchanged(db, s.templates, u.templates); },
                  [&] { return delete_missing_and_find_unchanged(db, s.quick_add_presets, u.presets); },
                  [&] { return delete_missing_and_find_unchanged(db, s.saved_filters, u.filters); },
                  [&] { return delete_missing_and_find_unchanged(db, s.advanced_reminders, u.reminders); });
}

// Deletes come before every upsert, so that a tag deleted in this save gives up its name.
StorageResult<void> write_snapshot(sqlite3* db, const AppSnapshot& s) {
  // Read before any write, because the deletes and renames that follow change these names.
  auto tags_before = stored_tag_names(db);
  if (!tags_before) return std::unexpected(tags_before.error());
  LinkSet links = wanted_links(s, *tags_before);
  UnchangedRecords u;
  // Links are synced only after tags and to-dos are upserted, so both ends of each inserted link
  // exist.
  return in_order([&] { return delete_missing_records(db, s, u); },
                  [&] { return upsert_changed(db, s.categories, u.categories); },
                  [&] { return release_changing_tag_names(db, s.tags, *tags_before); },
                  [&] { return upsert_changed(db, s.tags, u.tags); },
                  [&] { return upsert_changed(db, s.todos, u.todos); },
                  [&] { return sync_tag_links(db, std::move(links)); },
                  [&] { return upsert_changed(db, s.notes, u.notes); },
                  [&] { return upsert_changed(db, s.templates, u.templates); },
                  [&] { return upsert_changed(db, s.quick_add_presets, u.presets); },
                  [&] { return upsert_changed(db, s.saved_filters, u.filters); },
                  [&] { return upsert_changed(db, s.advanced_reminders, u.reminders); },
                  [&] { return store_settings(db, s.settings); });
}

template <StoredRecord R>
StorageResult<void> upsert_all(sqlite3* db, const std::vector<R>& records) {
  // Every record counts as changed here; the upsert's WHERE still leaves rows whose values are
  // equal untouched.
  return upsert_changed(db, records, std::vector<bool>(records.size(), false));
}

// Brings the links of each changed to-do to its tag ids, leaving every other to-do's links
// alone. A link to a tag this save removes goes with the tag, as in a whole save.
StorageResult<void> sync_changed_links(sqlite3* db, const std::vector<TodoRecord>& todos,
                                       const std::vector<std::string>& removed_tags) {
  // No changed to-dos means no statement is prepared.
  if (todos.empty()) return {};
  std::unordered_set<std::string_view> gone(removed_tags.begin(), removed_tags.end());
  auto select = Statement::prepare(db, "SELECT tag_id FROM todo_tags WHERE todo_id = ?1", true);
  auto remove = Statement::prepare(db, "DELETE FROM todo_tags WHERE todo_id = ?1 AND tag_id = ?2", true);
  auto insert = Statement::prepare(db, "INSERT OR IGNORE INTO todo_tags(todo_id,tag_id) VALUES (?1,?2)", true);
  if (!select) return std::unexpected(select.error());
  if (!remove) return std::unexpected(remove.error());
  if (!insert) return std::unexpected(insert.error());
  for (const TodoRecord& todo : todos) {
    std::unordered_set<std::string_view> wanted;
    for (const std::string& tag_id : todo.tag_ids) {
      // Links to tags removed in this save are not kept, matching a whole save.
      if (!gone.contains(tag_id)) wanted.insert(tag_id);
    }
    std::vector<std::string> stale;
    // Stored links still wanted are erased from wanted; what is left there is inserted, and the
    // other stored links go to stale.
    select->bind(1, todo.id);
    while (true) {
      auto row = select->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      std::string_view tag_id = column_view(select->get(), 0);
      // Copied into a string, since the view dies on the next step.
      if (wanted.erase(tag_id) == 0) stale.emplace_back(tag_id);
    }
    // The statement must be reset before it can be bound again for the next to-do.
    select->reset();
    for (const std::string& tag_id : stale) {
      if (auto removed = remove->bind(1, todo.id).bind(2, tag_id).run(); !removed) return removed;
    }
    for (std::string_view tag_id : wanted) {
      if (auto inserted = insert->bind(1, todo.id).bind(2, tag_id).run(); !inserted) return inserted;
    }
  }
  return {};
}

// The same steps as a whole save in the same order, over the changed records alone.
StorageResult<void> write_changes(sqlite3* db, const SnapshotChanges& changes) {
  // changed holds only the changed records; removed holds the ids to delete.
  const AppSnapshot& c = changes.changed;
  const RemovedIds& r = changes.removed;
  auto tags_before = stored_tag_names(db);
  if (!tags_before) return std::unexpected(tags_before.error());
  // The same order as write_snapshot, but deleting by id and upserting every changed record.
  return in_order([&] { return delete_ids<TodoRecord>(db, r.todos); },
                  [&] { return delete_ids<TagRecord>(db, r.tags); },
                  [&] { return delete_ids<CategoryRecord>(db, r.categories); },
                  [&] { return delete_ids<NoteRecord>(db, r.notes); },
                  [&] { return delete_ids<TodoTemplate>(db, r.templates); },
                  [&] { return delete_ids<QuickAddPreset>(db, r.quick_add_presets); },
                  [&] { return delete_ids<SavedFilter>(db, r.saved_filters); },
                  [&] { return delete_ids<AdvancedReminder>(db, r.advanced_reminders); },
                  [&] { return upsert_all(db, c.categories); },
                  [&] { return release_changing_tag_names(db, c.tags, *tags_before); },
                  [&] { return upsert_all(db, c.tags); },
                  [&] { return upsert_all(db, c.todos); },
                  [&] { return sync_changed_links(db, c.todos, r.tags); },
                  [&] { return upsert_all(db, c.notes); },
                  [&] { return upsert_all(db, c.templates); },
                  [&] { return upsert_all(db, c.quick_add_presets); },
                  [&] { return upsert_all(db, c.saved_filters); },
                  [&] { return upsert_all(db, c.advanced_reminders); },
                  [&] { return store_settings(db, c.settings); });
}

template <class Write>
StorageResult<SaveReport> save_in_transaction(const Storage& storage, const nlohmann::json& settings, Write&& write) {
  auto transaction = sqlite::Transaction::begin(storage.db());
  if (!transaction) return std::unexpected(transaction.error());
  // A failed write returns before the commit, so nothing of it is committed.
  if (auto written = write(storage.db()); !written) return std::unexpected(written.error());
  if (auto committed = transaction->commit(); !committed) return std::unexpected(committed.error());

  SaveReport report;
  // The backup runs only after a successful commit; its failure goes into the report and does not
  // fail the save, whose data is already stored.
  if (auto backed_up = run_automatic_backup(storage, settings); !backed_up) {
    report.auto_backup_failure = backed_up.error();
  }
  return report;
}

}  // namespace

StorageResult<SaveReport> save_all(const Storage& storage, const AppSnapshot& snapshot) {
  // The whole snapshot's settings also steer the backup that follows.
  return save_in_transaction(storage, snapshot.settings, [&](sqlite3* db) { return write_snapshot(db, snapshot); });
}

StorageResult<SaveReport> save_changes(const Storage& storage, const SnapshotChanges& changes) {
  // The changed settings steer the backup that follows.
  return save_in_transaction(storage, changes.changed.settings,
                             [&](sqlite3* db) { return write_changes(db, changes); });
}

}  // namespace pinlet::storage
