#pragma once
// Each record's JSON form and its table's columns, described once: the reading, the writing and
// the straight reading of snapshot text walk these descriptions, and so do the table schema, the
// load and the save (record_columns.hpp). Internal to storage.

#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/record_json.hpp"
#include "storage/records.hpp"

namespace pinlet::storage::record_schema {

// How a file comes to hold a column: older files gain a column by ALTER TABLE, with a default
// for the rows they already hold.
enum class Added {
  with_table,   // in the CREATE TABLE statement
  in_schema_2,  // in the CREATE TABLE statement; ALTER TABLE adds it to a file from before schema 2
  by_migration, // by ALTER TABLE alone, on a new file as on an old one
};

// The column that stores a field in its record's table. Its SQL type, and whether it is NOT
// NULL, follow from the field's type.
struct Column {
  std::string_view name;  // empty: the field has no column in the record's table
  std::string_view constraint = {};  // after the type and nullness
  Added added = Added::with_table;
  std::string_view added_default = {};  // SQL literal the ALTER TABLE fills older rows with
  bool is_key = false;
};

constexpr Column column(std::string_view name, std::string_view constraint = {}) {
  return {.name = name, .constraint = constraint};
}
// Every table's first column: its TEXT PRIMARY KEY, which SQLite lets be NULL.
constexpr Column key_column(std::string_view name) { return {.name = name, .is_key = true}; }
constexpr Column schema_2_column(std::string_view name, std::string_view added_default = {}) {
  return {.name = name, .added = Added::in_schema_2, .added_default = added_default};
}
constexpr Column migrated_column(std::string_view name, std::string_view added_default = {}) {
  return {.name = name, .added = Added::by_migration, .added_default = added_default};
}

// One row of a record's description: its JSON key, the member that holds the value and, for a
// record stored in a table of its own, the column.
template <class Record, class Value>
struct Field {
  using value_type = Value;
  std::string_view key;
  Value Record::*member;
  Column column;
};

template <class Record, class Value>
constexpr Field<Record, Value> field(std::string_view key, Value Record::*member, Column column = {}) {
  return {key, member, column};
}

// A record's description: the name in error texts, the table of a stored record, the default a
// read starts from, and the fields in key order, which is also their table's column order.
template <class Record>
struct Schema {};

template <>
struct Schema<TodoStep> {
  static constexpr std::string_view name = "struct TodoStep";
  static TodoStep make_default() { return {}; }
  static constexpr auto fields = std::tuple{
      field("id", &TodoStep::id),
      field("title", &TodoStep::title),
      field("isDone", &TodoStep::is_done),
  };
};

template <>
struct Schema<TodoRecord> {
  static constexpr std::string_view name = "struct TodoRecord";
  static constexpr std::string_view table = "todos";
  static TodoRecord make_default() { return default_todo_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &TodoRecord::id, key_column("id")),
      field("title", &TodoRecord::title, column("title")),
      field("isDone", &TodoRecord::is_done, column("is_done")),
      field("createdAt", &TodoRecord::created_at, column("created_at")),
      field("completedAt", &TodoRecord::completed_at, column("completed_at")),
      field("dueDate", &TodoRecord::due_date, column("due_date")),
      field("remindAt", &TodoRecord::remind_at, column("remind_at")),
      field("reminderFired", &TodoRecord::reminder_fired, column("reminder_fired")),
      field("notes", &TodoRecord::notes, column("notes")),
      field("sortOrder", &TodoRecord::sort_order, column("sort_order")),
      field("priority", &TodoRecord::priority, column("priority")),
      field("categoryId", &TodoRecord::category_id, column("category_id")),
      field("tagIds", &TodoRecord::tag_ids),  // the todo_tags table
      field("repeatRule", &TodoRecord::repeat_rule, migrated_column("repeat_rule")),
      field("repeatSeriesId", &TodoRecord::repeat_series_id, migrated_column("repeat_series_id")),
      field("repeatParentId", &TodoRecord::repeat_parent_id, migrated_column("repeat_parent_id")),
      field("steps", &TodoRecord::steps, migrated_column("steps_json", "'[]'")),
      field("deletedAt", &TodoRecord::deleted_at, migrated_column("deleted_at")),
  };
};

template <>
struct Schema<CategoryRecord> {
  static constexpr std::string_view name = "struct CategoryRecord";
  static constexpr std::string_view table = "categories";
  static CategoryRecord make_default() { return default_category_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &CategoryRecord::id, key_column("id")),
      field("title", &CategoryRecord::title, column("title")),
      field("kind", &CategoryRecord::kind, column("kind")),
      field("sortOrder", &CategoryRecord::sort_order, column("sort_order")),
      field("content", &CategoryRecord::content, column("content")),
      field("createdAt", &CategoryRecord::created_at, schema_2_column("created_at", "''")),
      field("updatedAt", &CategoryRecord::updated_at, column("updated_at")),
      field("isFloating", &CategoryRecord::is_floating, column("is_floating")),
      field("floatLeft", &CategoryRecord::float_left, column("float_left")),
      field("floatTop", &CategoryRecord::float_top, column("float_top")),
      field("floatWidth", &CategoryRecord::float_width, column("float_width")),
      field("floatHeight", &CategoryRecord::float_height, column("float_height")),
      field("isFloatPinned", &CategoryRecord::is_float_pinned, column("is_float_pinned")),
      field("isArchived", &CategoryRecord::is_archived, column("is_archived")),
      field("archivedAt", &CategoryRecord::archived_at, column("archived_at")),
      field("archivedFromIndex", &CategoryRecord::archived_from_index, schema_2_column("archived_from_index")),
  };
};

template <>
struct Schema<NoteRecord> {
  static constexpr std::string_view name = "struct NoteRecord";
  static constexpr std::string_view table = "legacy_notes";
  static NoteRecord make_default() { return default_note_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &NoteRecord::id, key_column("id")),
      field("title", &NoteRecord::title, column("title")),
      field("content", &NoteRecord::content, column("content")),
      field("createdAt", &NoteRecord::created_at, column("created_at")),
      field("updatedAt", &NoteRecord::updated_at, column("updated_at")),
      field("sortOrder", &NoteRecord::sort_order, column("sort_order")),
  };
};

template <>
struct Schema<TagRecord> {
  static constexpr std::string_view name = "struct TagRecord";
  static constexpr std::string_view table = "tags";
  static TagRecord make_default() { return default_tag_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &TagRecord::id, key_column("id")),
      field("name", &TagRecord::name, column("name", "COLLATE NOCASE UNIQUE")),
      field("color", &TagRecord::color, column("color")),
      field("sortOrder", &TagRecord::sort_order, column("sort_order")),
  };
};

template <>
struct Schema<TodoTemplate> {
  static constexpr std::string_view name = "struct TodoTemplate";
  static constexpr std::string_view table = "todo_templates";
  static TodoTemplate make_default() { return default_todo_template(); }
  static constexpr auto fields = std::tuple{
      field("id", &TodoTemplate::id, key_column("id")),
      field("name", &TodoTemplate::name, column("name")),
      field("title", &TodoTemplate::title, column("title")),
      field("notes", &TodoTemplate::notes, column("notes")),
      field("priority", &TodoTemplate::priority, column("priority")),
      field("tagIds", &TodoTemplate::tag_ids, column("tag_ids_json")),
      field("steps", &TodoTemplate::steps, column("steps_json")),
      field("dueOffsetDays", &TodoTemplate::due_offset_days, column("due_offset_days")),
      field("createdAt", &TodoTemplate::created_at, column("created_at")),
      field("updatedAt", &TodoTemplate::updated_at, column("updated_at")),
      field("sortOrder", &TodoTemplate::sort_order, column("sort_order")),
  };
};

template <>
struct Schema<QuickAddPreset> {
  static constexpr std::string_view name = "struct QuickAddPreset";
  static constexpr std::string_view table = "quick_add_presets";
  static QuickAddPreset make_default() { return default_quick_add_preset(); }
  static constexpr auto fields = std::tuple{
      field("id", &QuickAddPreset::id, key_column("id")),
      field("name", &QuickAddPreset::name, column("name")),
      field("dueOffsetDays", &QuickAddPreset::due_offset_days, column("due_offset_days")),
      field("reminderTime", &QuickAddPreset::reminder_time, column("reminder_time")),
      field("priority", &QuickAddPreset::priority, column("priority")),
      field("tagIds", &QuickAddPreset::tag_ids, column("tag_ids_json")),
      field("repeatRule", &QuickAddPreset::repeat_rule, column("repeat_rule")),
      field("createdAt", &QuickAddPreset::created_at, column("created_at")),
      field("updatedAt", &QuickAddPreset::updated_at, column("updated_at")),
      field("sortOrder", &QuickAddPreset::sort_order, column("sort_order")),
  };
};

template <>
struct Schema<SavedFilter> {
  static constexpr std::string_view name = "struct SavedFilter";
  static constexpr std::string_view table = "saved_filters";
  static SavedFilter make_default() { return default_saved_filter(); }
  static constexpr auto fields = std::tuple{
      field("id", &SavedFilter::id, key_column("id")),
      field("name", &SavedFilter::name, column("name")),
      field("scope", &SavedFilter::scope, column("scope")),
      field("listFilter", &SavedFilter::list_filter, column("list_filter")),
      field("tagIds", &SavedFilter::tag_ids, column("tag_ids_json")),
      field("priorities", &SavedFilter::priorities, column("priorities_json")),
      field("reminder", &SavedFilter::reminder, column("reminder")),
      field("createdAt", &SavedFilter::created_at, column("created_at")),
      field("updatedAt", &SavedFilter::updated_at, column("updated_at")),
      field("sortOrder", &SavedFilter::sort_order, column("sort_order")),
  };
};

template <>
struct Schema<AdvancedReminder> {
  static constexpr std::string_view name = "struct AdvancedReminder";
  static constexpr std::string_view table = "advanced_reminders";
  static AdvancedReminder make_default() { return default_advanced_reminder(); }
  static constexpr auto fields = std::tuple{
      field("id", &AdvancedReminder::id, key_column("id")),
      field("todoId", &AdvancedReminder::todo_id, column("todo_id")),
      field("remindAt", &AdvancedReminder::remind_at, column("remind_at")),
      field("kind", &AdvancedReminder::kind, column("kind")),
      field("label", &AdvancedReminder::label, column("label")),
      field("offsetMinutes", &AdvancedReminder::offset_minutes, column("offset_minutes")),
      field("repeatIntervalMinutes", &AdvancedReminder::repeat_interval_minutes, column("repeat_interval_minutes")),
      field("repeatRemaining", &AdvancedReminder::repeat_remaining, column("repeat_remaining")),
      field("status", &AdvancedReminder::status, column("status")),
      field("firedAt", &AdvancedReminder::fired_at, column("fired_at")),
      field("dismissedAt", &AdvancedReminder::dismissed_at, column("dismissed_at")),
      field("createdAt", &AdvancedReminder::created_at, column("created_at")),
      field("updatedAt", &AdvancedReminder::updated_at, column("updated_at")),
  };
};

template <>
struct Schema<MigrationInfo> {
  static constexpr std::string_view name = "struct MigrationInfo";
  static MigrationInfo make_default() { return {}; }
  static constexpr auto fields = std::tuple{
      field("importedLegacyData", &MigrationInfo::imported_legacy_data),
      field("legacySource", &MigrationInfo::legacy_source),
      field("importedAt", &MigrationInfo::imported_at),
  };
};

template <>
struct Schema<AppSnapshot> {
  static constexpr std::string_view name = "struct AppSnapshot";
  static AppSnapshot make_default() { return {}; }
  static constexpr auto fields = std::tuple{
      field("schemaVersion", &AppSnapshot::schema_version),
      field("todos", &AppSnapshot::todos),
      field("notes", &AppSnapshot::notes),
      field("categories", &AppSnapshot::categories),
      field("tags", &AppSnapshot::tags),
      field("templates", &AppSnapshot::templates),
      field("quickAddPresets", &AppSnapshot::quick_add_presets),
      field("savedFilters", &AppSnapshot::saved_filters),
      field("advancedReminders", &AppSnapshot::advanced_reminders),
      field("settings", &AppSnapshot::settings),
      field("migration", &AppSnapshot::migration),
  };
};

template <class T>
concept Record = requires {
  Schema<T>::fields;
};

template <class T>
constexpr bool is_optional = false;
template <class T>
constexpr bool is_optional<std::optional<T>> = true;

template <class T>
constexpr bool is_vector = false;
template <class T>
constexpr bool is_vector<std::vector<T>> = true;

template <Record R>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_const_t<decltype(Schema<R>::fields)>>;

// Calls `visit` with each field in key order until it returns false.
template <Record R, class Visit>
void visit_fields(Visit&& visit) {
  std::apply([&](const auto&... each) { (visit(each) && ...); }, Schema<R>::fields);
}

// Which fields of a record a read found, by their place in the schema.
template <Record R>
using FieldSet = std::bitset<field_count<R>>;

// The fields whose default each record makes afresh (a new id, the clock's time): where the
// schema's default differs from a plain record.
template <Record R>
const FieldSet<R>& fresh_default_fields() {
  static const FieldSet<R> fresh = [] {
    FieldSet<R> fields;
    const R plain{};
    const R made = Schema<R>::make_default();
    std::size_t index = 0;
    visit_fields<R>([&](const auto& each) {
      fields[index++] = !(plain.*each.member == made.*each.member);
      return true;
    });
    return fields;
  }();
  return fresh;
}

// A record read from a plain one equals one read from the schema's default: only a record
// that lacks a fresh field pays for making one, which costs a random id and a clock reading.
template <Record R>
void complete_fresh_defaults(R& out, const FieldSet<R>& found) {
  FieldSet<R> missing = fresh_default_fields<R>() & ~found;
  if (missing.none()) return;
  R made = Schema<R>::make_default();
  std::size_t index = 0;
  visit_fields<R>([&](const auto& each) {
    if (missing[index++]) out.*each.member = std::move(made.*each.member);
    return true;
  });
}

}  // namespace pinlet::storage::record_schema
