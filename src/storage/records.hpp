/*
 * Declares the plain value types that make up the user's data set, each compared member by member
 * through its defaulted equality. AppSnapshot gathers one list per record kind with the settings
 * and migration info, and SnapshotChanges pairs a partial snapshot with the ids to delete. The
 * descriptions in record_schema.hpp give each member a JSON key and, for records with a table, a
 * column. A read starts from a record's schema default and overwrites the members it finds.
 */
#pragma once
// The records of the user's data set. Plain values; references between records are ids only.
// Field order is the JSON key order: the writer emits every field in declaration order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pinlet::storage {

struct TodoStep {
  std::string id;
  std::string title;
  bool is_done = false;
  // fresh_default_fields compares each member of a plain record with the schema default through
  // this operator, so every member must stay comparable.
  bool operator==(const TodoStep&) const = default;
};

struct TodoRecord {
  std::string id;
  std::string title;
  bool is_done = false;
  std::string created_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> due_date;
  std::optional<std::string> remind_at;
  bool reminder_fired = false;
  std::string notes;
  std::int64_t sort_order = 0;
  std::int64_t priority = 0;
  std::string category_id;
  std::vector<std::string> tag_ids;
  std::optional<std::string> repeat_rule;
  std::optional<std::string> repeat_series_id;
  std::optional<std::string> repeat_parent_id;
  std::vector<TodoStep> steps;
  std::optional<std::string> deleted_at;
  bool operator==(const TodoRecord&) const = default;
};

struct CategoryRecord {
  std::string id;
  std::string title;
  // A read that lacks "kind" keeps whatever default_category_record sets, which may differ from
  // this 1.
  std::int64_t kind = 1;
  std::int64_t sort_order = 0;
  std::string content;
  // created_at joined the table in schema 2; rows from older files get the empty string, while
  // archived_from_index gets no default.
  std::string created_at;
  std::string updated_at;
  bool is_floating = false;
  std::optional<double> float_left;
  std::optional<double> float_top;
  double float_width = 300.0;
  double float_height = 340.0;
  bool is_float_pinned = false;
  bool is_archived = false;
  std::optional<std::string> archived_at;
  std::optional<std::int64_t> archived_from_index;
  bool operator==(const CategoryRecord&) const = default;
};

struct NoteRecord {
  std::string id;
  std::string title;
  std::string content;
  std::string created_at;
  std::string updated_at;
  std::int64_t sort_order = 0;
  bool operator==(const NoteRecord&) const = default;
};

struct TagRecord {
  std::string id;
  std::string name;
  // The name column is COLLATE NOCASE UNIQUE, so a table holds at most one tag per name in any mix
  // of ASCII letter case.
  std::string color = "#E8734A";
  std::int64_t sort_order = 0;
  bool operator==(const TagRecord&) const = default;
};

struct TodoTemplate {
  std::string id;
  std::string name;
  std::string title;
  std::string notes;
  std::int64_t priority = 0;
  // tag_ids and steps are each stored as JSON text, in tag_ids_json and steps_json.
  std::vector<std::string> tag_ids;
  std::vector<TodoStep> steps;
  std::optional<std::int64_t> due_offset_days;
  std::string created_at;
  std::string updated_at;
  std::int64_t sort_order = 0;
  bool operator==(const TodoTemplate&) const = default;
};

struct QuickAddPreset {
  std::string id;
  std::string name;
  // Engaged with 0, so a plain preset has an offset of zero days, which compares unequal to one
  // with no offset.
  std::optional<std::int64_t> due_offset_days = 0;
  std::optional<std::string> reminder_time;
  std::int64_t priority = 0;
  std::vector<std::string> tag_ids;
  std::optional<std::string> repeat_rule;
  std::string created_at;
  std::string updated_at;
  std::int64_t sort_order = 0;
  bool operator==(const QuickAddPreset&) const = default;
};

struct SavedFilter {
  std::string id;
  std::string name;
  std::string scope = "today";
  std::string list_filter = "open";
  std::vector<std::string> tag_ids;
  // Stored as JSON text in the priorities_json column.
  std::vector<std::int64_t> priorities;
  std::string reminder = "all";
  std::string created_at;
  std::string updated_at;
  std::int64_t sort_order = 0;
  bool operator==(const SavedFilter&) const = default;
};

struct AdvancedReminder {
  std::string id;
  std::string todo_id;
  std::string remind_at;
  std::string kind = "custom";
  std::string label;
  std::optional<std::int64_t> offset_minutes;
  std::optional<std::int64_t> repeat_interval_minutes;
  std::int64_t repeat_remaining = 0;
  std::string status = "scheduled";
  std::optional<std::string> fired_at;
  std::optional<std::string> dismissed_at;
  std::string created_at;
  std::string updated_at;
  bool operator==(const AdvancedReminder&) const = default;
};

// Has no table of its own; it exists only inside a snapshot's JSON.
struct MigrationInfo {
  bool imported_legacy_data = false;
  std::optional<std::string> legacy_source;
  std::optional<std::string> imported_at;
  bool operator==(const MigrationInfo&) const = default;
};

struct AppSnapshot {
  std::int64_t schema_version = 0;
  std::vector<TodoRecord> todos;
  std::vector<NoteRecord> notes;
  std::vector<CategoryRecord> categories;
  std::vector<TagRecord> tags;
  std::vector<TodoTemplate> templates;
  std::vector<QuickAddPreset> quick_add_presets;
  std::vector<SavedFilter> saved_filters;
  std::vector<AdvancedReminder> advanced_reminders;
  nlohmann::json settings;  // free-form; null when absent
  MigrationInfo migration;
  bool operator==(const AppSnapshot&) const = default;
};

// The ids of each list that a save of changes deletes.
struct RemovedIds {
  // One list per list of AppSnapshot; deserialize_snapshot_changes leaves a list empty when its
  // key is missing, so that list deletes nothing.
  std::vector<std::string> todos, notes, categories, tags, templates, quick_add_presets, saved_filters,
      advanced_reminders;
};

// What changed in a snapshot since the one stored: its new and changed records (in a snapshot
// of their own, which also holds the whole settings) and the ids it no longer holds.
struct SnapshotChanges {
  AppSnapshot changed;
  RemovedIds removed;
};

}  // namespace pinlet::storage
