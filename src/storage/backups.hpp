#pragma once
// Backup copies of pinlet.db in the backups folder: making, listing and resolving them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/database.hpp"

namespace pinlet::storage {

// One backup file as the page lists it.
struct BackupInfo {
  std::string name;        // the file name, invalid UTF-8 replaced
  std::string created_at;  // the file's last-modified time, local RFC 3339
  std::uint64_t size_bytes = 0;
  bool automatic = false;  // name begins with "pinlet-auto-"
};

nlohmann::ordered_json backup_info_json(const BackupInfo& backup);

std::filesystem::path backups_dir(const std::filesystem::path& data_dir);

// Writes every committed change of the live database to `target` through the online backup
// interface (complete even when a checkpoint cannot finish) and gives the copy the database
// file's last-modified time, which the listing and recovery order by. `target` appears only
// once the copy is complete and on disk.
StorageResult<void> copy_database(const Storage& storage, const std::filesystem::path& target);

// A file that a copy cut short left in backups (the copy or its journal); start-up removes them.
bool is_unfinished_backup(std::string_view name);

// "pinlet-" or "pinlet-auto-" + "%Y%m%d-%H%M%S-%3f" + ".db" in backups; the new file's path.
StorageResult<std::filesystem::path> create_backup(const Storage& storage, bool automatic);

// Every *.db entry of backups, newest first by last-modified time (stable); empty without
// the folder.
StorageResult<std::vector<BackupInfo>> scan_backups(const std::filesystem::path& data_dir);

// The path of the regular file `name` directly in backups, or InvalidBackup carrying `name`
// for anything else (folder parts, "." and "..", NUL, no ".db", missing, not a regular file).
StorageResult<std::filesystem::path> resolve_backup(const std::filesystem::path& data_dir, std::string_view name);

}  // namespace pinlet::storage
