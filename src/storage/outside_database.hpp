#pragma once
// A database file that is not the live pinlet.db (a backup to restore, a file to import):
// checked, migrated on a private copy and loaded, without touching the live database.

#include <filesystem>

#include "storage/errors.hpp"
#include "storage/records.hpp"

namespace pinlet::storage {

// The file's content in the current record form, or why it cannot be used. The working copy
// lives in restore-temp/<id> under the data directory and is removed on every path.
StorageResult<AppSnapshot> validate_database_file(const std::filesystem::path& data_dir,
                                                  const std::filesystem::path& file);

}  // namespace pinlet::storage
