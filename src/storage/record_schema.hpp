#pragma once
// Each record's JSON form, described once: the reading, the writing and the straight reading of
// snapshot text all walk these descriptions. Internal to storage.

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

// One row of a record's description: its JSON key and the member that holds the value.
template <class Record, class Value>
struct Field {
  std::string_view key;
  Value Record::*member;
};

template <class Record, class Value>
constexpr Field<Record, Value> field(std::string_view key, Value Record::*member) {
  return {key, member};
}

// A record's description: the name in error texts, the default a read starts from, and the
// fields in key order.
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
  static TodoRecord make_default() { return default_todo_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &TodoRecord::id),
      field("title", &TodoRecord::title),
      field("isDone", &TodoRecord::is_done),
      field("createdAt", &TodoRecord::created_at),
      field("completedAt", &TodoRecord::completed_at),
      field("dueDate", &TodoRecord::due_date),
      field("remindAt", &TodoRecord::remind_at),
      field("reminderFired", &TodoRecord::reminder_fired),
      field("notes", &TodoRecord::notes),
      field("sortOrder", &TodoRecord::sort_order),
      field("priority", &TodoRecord::priority),
      field("categoryId", &TodoRecord::category_id),
      field("tagIds", &TodoRecord::tag_ids),
      field("repeatRule", &TodoRecord::repeat_rule),
      field("repeatSeriesId", &TodoRecord::repeat_series_id),
      field("repeatParentId", &TodoRecord::repeat_parent_id),
      field("steps", &TodoRecord::steps),
      field("deletedAt", &TodoRecord::deleted_at),
  };
};

template <>
struct Schema<CategoryRecord> {
  static constexpr std::string_view name = "struct CategoryRecord";
  static CategoryRecord make_default() { return default_category_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &CategoryRecord::id),
      field("title", &CategoryRecord::title),
      field("kind", &CategoryRecord::kind),
      field("sortOrder", &CategoryRecord::sort_order),
      field("content", &CategoryRecord::content),
      field("createdAt", &CategoryRecord::created_at),
      field("updatedAt", &CategoryRecord::updated_at),
      field("isFloating", &CategoryRecord::is_floating),
      field("floatLeft", &CategoryRecord::float_left),
      field("floatTop", &CategoryRecord::float_top),
      field("floatWidth", &CategoryRecord::float_width),
      field("floatHeight", &CategoryRecord::float_height),
      field("isFloatPinned", &CategoryRecord::is_float_pinned),
      field("isArchived", &CategoryRecord::is_archived),
      field("archivedAt", &CategoryRecord::archived_at),
      field("archivedFromIndex", &CategoryRecord::archived_from_index),
  };
};

template <>
struct Schema<NoteRecord> {
  static constexpr std::string_view name = "struct NoteRecord";
  static NoteRecord make_default() { return default_note_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &NoteRecord::id),
      field("title", &NoteRecord::title),
      field("content", &NoteRecord::content),
      field("createdAt", &NoteRecord::created_at),
      field("updatedAt", &NoteRecord::updated_at),
      field("sortOrder", &NoteRecord::sort_order),
  };
};

template <>
struct Schema<TagRecord> {
  static constexpr std::string_view name = "struct TagRecord";
  static TagRecord make_default() { return default_tag_record(); }
  static constexpr auto fields = std::tuple{
      field("id", &TagRecord::id),
      field("name", &TagRecord::name),
      field("color", &TagRecord::color),
      field("sortOrder", &TagRecord::sort_order),
  };
};

template <>
struct Schema<TodoTemplate> {
  static constexpr std::string_view name = "struct TodoTemplate";
  static TodoTemplate make_default() { return default_todo_template(); }
  static constexpr auto fields = std::tuple{
      field("id", &TodoTemplate::id),
      field("name", &TodoTemplate::name),
      field("title", &TodoTemplate::title),
      field("notes", &TodoTemplate::notes),
      field("priority", &TodoTemplate::priority),
      field("tagIds", &TodoTemplate::tag_ids),
      field("steps", &TodoTemplate::steps),
      field("dueOffsetDays", &TodoTemplate::due_offset_days),
      field("createdAt", &TodoTemplate::created_at),
      field("updatedAt", &TodoTemplate::updated_at),
      field("sortOrder", &TodoTemplate::sort_order),
  };
};

template <>
struct Schema<QuickAddPreset> {
  static constexpr std::string_view name = "struct QuickAddPreset";
  static QuickAddPreset make_default() { return default_quick_add_preset(); }
  static constexpr auto fields = std::tuple{
      field("id", &QuickAddPreset::id),
      field("name", &QuickAddPreset::name),
      field("dueOffsetDays", &QuickAddPreset::due_offset_days),
      field("reminderTime", &QuickAddPreset::reminder_time),
      field("priority", &QuickAddPreset::priority),
      field("tagIds", &QuickAddPreset::tag_ids),
      field("repeatRule", &QuickAddPreset::repeat_rule),
      field("createdAt", &QuickAddPreset::created_at),
      field("updatedAt", &QuickAddPreset::updated_at),
      field("sortOrder", &QuickAddPreset::sort_order),
  };
};

template <>
struct Schema<SavedFilter> {
  static constexpr std::string_view name = "struct SavedFilter";
  static SavedFilter make_default() { return default_saved_filter(); }
  static constexpr auto fields = std::tuple{
      field("id", &SavedFilter::id),
      field("name", &SavedFilter::name),
      field("scope", &SavedFilter::scope),
      field("listFilter", &SavedFilter::list_filter),
      field("tagIds", &SavedFilter::tag_ids),
      field("priorities", &SavedFilter::priorities),
      field("reminder", &SavedFilter::reminder),
      field("createdAt", &SavedFilter::created_at),
      field("updatedAt", &SavedFilter::updated_at),
      field("sortOrder", &SavedFilter::sort_order),
  };
};

template <>
struct Schema<AdvancedReminder> {
  static constexpr std::string_view name = "struct AdvancedReminder";
  static AdvancedReminder make_default() { return default_advanced_reminder(); }
  static constexpr auto fields = std::tuple{
      field("id", &AdvancedReminder::id),
      field("todoId", &AdvancedReminder::todo_id),
      field("remindAt", &AdvancedReminder::remind_at),
      field("kind", &AdvancedReminder::kind),
      field("label", &AdvancedReminder::label),
      field("offsetMinutes", &AdvancedReminder::offset_minutes),
      field("repeatIntervalMinutes", &AdvancedReminder::repeat_interval_minutes),
      field("repeatRemaining", &AdvancedReminder::repeat_remaining),
      field("status", &AdvancedReminder::status),
      field("firedAt", &AdvancedReminder::fired_at),
      field("dismissedAt", &AdvancedReminder::dismissed_at),
      field("createdAt", &AdvancedReminder::created_at),
      field("updatedAt", &AdvancedReminder::updated_at),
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
