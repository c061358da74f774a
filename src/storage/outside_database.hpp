#pragma once
// A database file that is not the live pinlet.db (a backup to restore, a file to import):
// checked, migrated on a private copy and loaded, without touching the live database.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "storage/errors.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// How long one outside file may take to be checked, migrated and loaded. The callers hold the
// storage lock on the main thread, so a file built to keep the library busy must not freeze
// the panel.
inline constexpr std::chrono::milliseconds kOutsideFileTimeLimit{5000};

// The file's content in the current record form, or why it cannot be used. A file whose
// schema holds a trigger or a view is refused before any statement could run one. The working
// copy lives in restore-temp/<id> under the data directory and is removed on every path.
StorageResult<AppSnapshot> validate_database_file(const std::filesystem::path& data_dir,
                                                  const std::filesystem::path& file,
                                                  std::chrono::milliseconds time_limit = kOutsideFileTimeLimit);

// The folder of the working copies: restore-temp in the data directory.
std::filesystem::path working_copies_dir(const std::filesystem::path& data_dir);

// A fresh name for the bytes of a database import: import-<id>.db in the data directory.
std::filesystem::path new_import_file(const std::filesystem::path& data_dir);
bool is_import_file_name(std::string_view name);

}  // namespace pinlet::storage
