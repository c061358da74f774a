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

// "healthy", "restored_backup", "reset_after_corruption".
std::string_view database_status_text(DatabaseStatus status);

struct StartupHealth {
  bool previous_exit_unclean = false;
  DatabaseStatus database_status = DatabaseStatus::Healthy;
  std::optional<std::string> recovered_backup;      // file name of the backup copied in place
  std::optional<std::string> quarantined_database;  // full path of the quarantine folder
};

// {previousExitUnclean, databaseStatus, recoveredBackup, quarantinedDatabase}
nlohmann::ordered_json startup_health_json(const StartupHealth& health);

// The context of the "storage.startup_check" log line: the status and two booleans.
nlohmann::json startup_check_log_context(const StartupHealth& health);

// PRAGMA quick_check(1) on a plain connection: success on "ok"; any other answer is
// InvalidBackup "数据库快速检查失败：" + answer; a failure to open or query is the library's error.
StorageResult<void> quick_check_database(const std::filesystem::path& file);

// What a run killed in the middle of a backup or an import left behind: unfinished backup
// copies, import-<id>.db files and the working copies in restore-temp. Only one instance runs
// on a data directory, so none of them is in use at start-up.
void remove_interrupted_work(const std::filesystem::path& data_dir);

struct CheckedStorage {
  Storage storage;
  StartupHealth health;
};

// Removes interrupted work, then quick-checks pinlet.db; when it is damaged (corrupt, not a
// database, or an answer other than "ok"), moves it with its -wal and -shm into
// recovery/corrupt-<stamp>-<id> and copies the newest sound backup in its place. Then opens the
// storage and quick-checks it again. A database that is only busy or unreadable is an error,
// never quarantined.
StorageResult<CheckedStorage> check_and_open_storage(const std::filesystem::path& data_dir,
                                                     bool previous_exit_unclean);

}  // namespace pinlet::storage
