#pragma once
// One-time import of the previous version's data folder (todos.json, notes.json,
// categories.json, tags.json, settings.json) into the database.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "storage/database.hpp"
#include "storage/errors.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// Nothing when the path does not exist; Io when it cannot be read as UTF-8 text (a leading
// byte-order mark is skipped); Json when the text is not JSON.
StorageResult<std::optional<nlohmann::json>> read_legacy_json(const std::filesystem::path& file);

// A numeric field of a record: its key in object form and its place in array form.
struct NumberField {
  std::string_view key;
  std::size_t position;
};

// The previous version wrote non-finite numbers as the texts "NaN", "Infinity" and
// "-Infinity": in each record of `records` (an array of records) those texts become null,
// in the given numeric fields only. Other values and other fields stay as they are.
void scrub_non_finite_strings(nlohmann::json& records, std::span<const NumberField> number_fields);

// The folder read into a snapshot, or nothing when it holds none of todos.json,
// categories.json and settings.json. `imported_at` becomes the migration time.
StorageResult<std::optional<AppSnapshot>> read_legacy_dir(const std::filesystem::path& folder,
                                                          const std::string& imported_at);

enum class SafetyBackup { none, manual };

// Reads the folder, copies its files into legacy-backup-<stamp>, replaces the stored data with
// it and records the import in app_meta. False when the folder holds no data.
StorageResult<bool> import_legacy_dir(const Storage& storage, const std::filesystem::path& folder,
                                      SafetyBackup backup = SafetyBackup::none);

}  // namespace pinlet::storage
