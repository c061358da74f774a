#pragma once
// Start-up health: the quick check of pinlet.db, quarantine of a damaged database, restoring
// the newest sound backup, and the record of what happened.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "storage/database.hpp"

namespace pinlet::storage {

enum class DatabaseStatus { Healthy, RestoredBackup, ResetAfterCorruption };

struct StartupHealth {
  bool previous_exit_unclean = false;
  DatabaseStatus database_status = DatabaseStatus::Healthy;
  std::optional<std::string> recovered_backup;      // file name of the file copied in place
  std::optional<std::string> quarantined_database;  // full path of the quarantine folder
  std::optional<std::string> legacy_import_failure; // why the previous version's files stayed out
};

// {previousExitUnclean, databaseStatus, recoveredBackup, quarantinedDatabase, legacyImportFailure}
nlohmann::ordered_json startup_health_json(const StartupHealth& health);

// The context of the "storage.startup_check" log line: the status and two booleans.
nlohmann::json startup_check_log_context(const StartupHealth& health);

// PRAGMA quick_check(1) on a plain connection: success on "ok"; any other answer is
// InvalidBackup "数据库快速检查失败：" + answer; a failure to open or query is the library's error.
StorageResult<void> quick_check_database(const std::filesystem::path& file);

struct CheckedStorage {
  Storage storage;
  StartupHealth health;
};

// Removes interrupted work, then judges pinlet.db and its companions. They are damaged when one
// of them is no plain file (a link, a folder), when the check fails for any reason (an answer
// other than "ok", a file that cannot be opened or queried), when pinlet.db holds another
// program's tables, when it is empty while a sound backup exists, or when a -wal is there
// without pinlet.db. Damaged files move with their companions (-wal, -shm, -journal) into
// recovery/corrupt-<stamp>-<id>. In their place come the moved files themselves when they pass
// the checks without the -shm, or the database file alone does (recovered_backup "pinlet.db":
// only the companions were damaged), else the newest sound backup. A -wal found after a clean
// exit is another database's: the files move the same way and pinlet.db alone comes back. Then
// opens the storage and quick-checks it again.
StorageResult<CheckedStorage> check_and_open_storage(const std::filesystem::path& data_dir,
                                                     bool previous_exit_unclean);

}  // namespace pinlet::storage
