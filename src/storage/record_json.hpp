#pragma once
// The JSON form of the snapshot records: strict reading, writing in declaration order.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/records.hpp"

namespace pinlet::storage {

// Reads an already-parsed snapshot value; the first refusal fails the whole document.
std::expected<AppSnapshot, std::string> deserialize_app_snapshot(const nlohmann::json& value);

// Reads {"changed": a snapshot of the new and changed records, "removed": {list key: [id, ...]}},
// the list keys those of the snapshot; a missing list removes nothing.
std::expected<SnapshotChanges, std::string> deserialize_snapshot_changes(const nlohmann::json& value);

// Reads a snapshot straight from its JSON text into records, with no tree between, nested at
// most `max_depth` levels. Takes only the plain form a page writes (objects, each key once);
// nullopt for anything else or any fault, where the caller reads the text the general way
// (parse_json_text, then deserialize_app_snapshot), which gives the exact error.
std::optional<AppSnapshot> read_app_snapshot_text(std::string_view text, std::size_t max_depth);

// Compact JSON text (indent < 0), or indented by `indent` spaces for export files.
std::string serialize_app_snapshot(const AppSnapshot& snapshot, int indent = -1);

// Compact JSON array of the to-dos, as they stand in a snapshot's text.
std::string serialize_todo_records(const std::vector<TodoRecord>& todos);

// The steps column: compact JSON array of {id, title, isDone}; "[]" when empty.
std::string steps_to_json(const std::vector<TodoStep>& steps);
std::expected<std::vector<TodoStep>, std::string> parse_steps_json(std::string_view text);

// Parses JSON text from outside (files, columns, command texts): at most 128 levels of nesting,
// invalid UTF-8 and lone surrogates refused with a clear text; never throws.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

TodoRecord default_todo_record();
CategoryRecord default_category_record();
NoteRecord default_note_record();
TagRecord default_tag_record();
TodoTemplate default_todo_template();
QuickAddPreset default_quick_add_preset();
SavedFilter default_saved_filter();
AdvancedReminder default_advanced_reminder();

}  // namespace pinlet::storage
