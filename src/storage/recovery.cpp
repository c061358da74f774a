#include "storage/recovery.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include "storage/backups.hpp"
#include "storage/exports.hpp"
#include "storage/file_io.hpp"
#include "storage/first_run.hpp"
#include "storage/outside_database.hpp"
#include "storage/path_text.hpp"
#include "storage/result_steps.hpp"
#include "storage/time_stamps.hpp"

namespace pinlet::storage {

namespace {

constexpr std::string_view kQuickCheckFailed = "数据库快速检查失败：";


StorageResult<void> quick_check(sqlite3* db) {
  auto answer = sqlite::first_text(db, "PRAGMA quick_check(1)");
  if (!answer) return std::unexpected(answer.error());
  if (*answer != "ok") return std::unexpected(StorageError::invalid_backup(std::string(kQuickCheckFailed) + *answer));
  return {};
}

// A connection for looking only: closing it neither checkpoints the -wal into the file nor
// removes the companions, so a damaged database reaches quarantine exactly as it was left.
StorageResult<sqlite::Connection> open_for_check(const std::filesystem::path& file) {
  auto connection = open_connection(file);
  if (connection) sqlite3_db_config(connection->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return connection;
}

struct Candidate {
  std::filesystem::path path;
  std::optional<std::filesystem::file_time_type> modified;
};

std::optional<std::filesystem::file_time_type> backup_modified_time(const std::filesystem::path& path) {
  std::error_code failure;
  auto modified = std::filesystem::last_write_time(path, failure);
  if (failure) return std::nullopt;
  return modified;
}

StorageResult<std::vector<Candidate>> list_backup_files(const std::filesystem::path& folder) {
  std::vector<Candidate> candidates;
  std::error_code failure;
  std::filesystem::directory_iterator entries(folder, failure);
  for (; !failure && entries != std::filesystem::directory_iterator(); entries.increment(failure)) {
    // A link is no backup of ours: recovery never opens what it points to.
    if (entries->path().extension() == ".db" && is_plain_file(entries->path())) {
      candidates.push_back({entries->path(), backup_modified_time(entries->path())});
    }
  }
  if (failure) return std::unexpected(StorageError::io(failure));
  return candidates;
}

// Newer first; a candidate without a time after every one with a time; ties keep listing order.
void newest_first(std::vector<Candidate>& candidates) {
  std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
    if (!a.modified || !b.modified) return a.modified.has_value() && !b.modified.has_value();
    return *a.modified > *b.modified;
  });
}

// What a sound database file holds: no tables at all (a new file, or one that a first open left
// before its schema), this program's tables (at least two of the three), or another program's.
enum class Contents { Empty, Ours, Foreign };

StorageResult<Contents> contents_of(const std::filesystem::path& file) {
  auto connection = open_for_check(file);
  if (!connection) return std::unexpected(connection.error());
  auto tables = sqlite::first_integer(connection->get(), "SELECT COUNT(*) FROM sqlite_master WHERE type='table'");
  if (!tables) return std::unexpected(tables.error());
  if (*tables == 0) return Contents::Empty;
  auto ours = sqlite::first_integer(
      connection->get(),
      "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN ('todos','categories','app_settings')");
  if (!ours) return std::unexpected(ours.error());
  return *ours >= 2 ? Contents::Ours : Contents::Foreign;
}

StorageResult<bool> holds_panel_tables(const std::filesystem::path& file) {
  auto contents = contents_of(file);
  if (!contents) return std::unexpected(contents.error());
  return *contents == Contents::Ours;
}

// The newest backup that passes the quick check and holds at least two of the three tables.
StorageResult<std::optional<std::filesystem::path>> newest_sound_backup(const std::filesystem::path& data_dir) {
  std::filesystem::path folder = backups_dir(data_dir);
  if (!is_plain_folder(folder)) return std::optional<std::filesystem::path>();
  auto candidates = list_backup_files(folder);
  if (!candidates) return std::unexpected(candidates.error());
  newest_first(*candidates);
  for (const Candidate& candidate : *candidates) {
    if (!quick_check_database(candidate.path)) continue;
    auto usable = holds_panel_tables(candidate.path);
    if (!usable) return std::unexpected(usable.error());
    if (*usable) return std::optional(candidate.path);
  }
  return std::optional<std::filesystem::path>();
}

// pinlet.db and the files that the database library keeps beside it: the -wal and -shm of its
// journal, and the -journal of a change of journal mode.
constexpr std::array<std::string_view, 4> kDatabaseSuffixes{"", "-wal", "-shm", "-journal"};

std::filesystem::path companion(const std::filesystem::path& database, std::string_view suffix) {
  return database.string() + std::string(suffix);
}

std::filesystem::path recovery_dir(const std::filesystem::path& data_dir) { return data_dir / "recovery"; }

// Whether anything is at `path`, a link to nothing included.
bool entry_exists(const std::filesystem::path& path) {
  std::error_code failure;
  return std::filesystem::symlink_status(path, failure).type() != std::filesystem::file_type::not_found;
}

bool holds_bytes(const std::filesystem::path& file) {
  std::error_code failure;
  auto size = std::filesystem::file_size(file, failure);
  return !failure && size > 0;
}

// The damaged database's own files, tried before any backup since they are newer than every
// backup: with its -wal but without its -shm (only an index, which the -wal rebuilds; a stale
// one is the usual damage), then the database file alone. The -wal is tried only when it may be
// the database's own (`own_log`). Each is copied into place and checked there; one that fails
// the checks is removed again. Only plain files are copied: a link in their place was damage.
StorageResult<bool> restore_own_files(const std::filesystem::path& data_dir, const std::filesystem::path& quarantine,
                                      bool own_log) {
  const std::filesystem::path database = database_path(data_dir);
  const std::filesystem::path moved = quarantine / database.filename();
  if (!is_plain_file(moved)) return false;
  for (bool with_wal : {true, false}) {
    if (with_wal && !(own_log && is_plain_file(companion(moved, "-wal")))) continue;
    bool sound = copy_file_over(moved, database) &&
                 (!with_wal || copy_file_over(companion(moved, "-wal"), companion(database, "-wal"))) &&
                 quick_check_database(database) && holds_panel_tables(database).value_or(false);
    if (sound) return true;
    auto removed = in_order([&] { return remove_file(database); },
                            [&] { return remove_file(companion(database, "-wal")); },
                            [&] { return remove_file(companion(database, "-shm")); });
    if (!removed) return std::unexpected(removed.error());
  }
  return false;
}

// Moves pinlet.db and its companions, whatever each is (a link moves as the link), into a new
// quarantine folder; its full path.
StorageResult<std::filesystem::path> quarantine_database(const std::filesystem::path& data_dir) {
  const std::filesystem::path recovery = std::filesystem::absolute(recovery_dir(data_dir));
  std::filesystem::path folder = recovery / ("corrupt-" + local_file_stamp(Clock::now()) + "-" + new_record_id());
  auto created = in_order([&] { return create_folders(recovery); }, [&] { return create_folders(folder); });
  if (!created) return std::unexpected(created.error());
  std::filesystem::path database = database_path(data_dir);
  for (std::string_view suffix : kDatabaseSuffixes) {
    std::filesystem::path file = companion(database, suffix);
    if (!entry_exists(file)) continue;
    if (auto moved = rename_file(file, folder / file.filename()); !moved) return std::unexpected(moved.error());
  }
  return folder;
}

StorageResult<void> recover_damaged_database(const std::filesystem::path& data_dir, bool own_log,
                                             StartupHealth& health) {
  auto quarantine = quarantine_database(data_dir);
  if (!quarantine) return std::unexpected(quarantine.error());
  health.quarantined_database = path_text(*quarantine);

  auto own = restore_own_files(data_dir, *quarantine, own_log);
  if (!own) return std::unexpected(own.error());
  if (*own) {
    health.database_status = DatabaseStatus::RestoredBackup;
    health.recovered_backup = path_text(database_path(data_dir).filename());
    return {};
  }

  auto backup = newest_sound_backup(data_dir);
  if (!backup) return std::unexpected(backup.error());
  if (!*backup) {
    health.database_status = DatabaseStatus::ResetAfterCorruption;
    return {};
  }
  if (auto copied = copy_file_over(**backup, database_path(data_dir)); !copied) return copied;
  health.database_status = DatabaseStatus::RestoredBackup;
  std::string name = (*backup)->filename().native();
  if (is_valid_utf8(name)) health.recovered_backup = name;
  return {};
}

// A work folder that is a link goes as the link: the folder it points to is not the program's,
// and nothing is ever written into it or removed from it. The next use makes a folder anew.
void remove_if_link(const std::filesystem::path& folder) {
  std::error_code failure;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, failure))) {
    std::filesystem::remove(folder, failure);
  }
}

// Removes every entry of `folder` that `leftover` picks; failures leave the entry for the next start.
template <class Leftover>
void remove_entries(const std::filesystem::path& folder, Leftover leftover) {
  std::error_code failure;
  std::filesystem::directory_iterator entries(folder, failure);
  for (; !failure && entries != std::filesystem::directory_iterator(); entries.increment(failure)) {
    if (!leftover(entries->path().filename().native())) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entries->path(), ignored);
  }
}

template <class Leftover>
void clean_work_folder(const std::filesystem::path& folder, Leftover leftover) {
  remove_if_link(folder);
  if (is_plain_folder(folder)) remove_entries(folder, leftover);
}

// Judges the database's files without following a link and without opening anything but a
// plain pinlet.db. Any failure to open or query counts as damage: a start must never stop at a
// file it cannot read. Nothing is lost by it, since the files are moved aside whole.
StorageResult<bool> is_damaged(const std::filesystem::path& data_dir, bool previous_exit_unclean) {
  const std::filesystem::path database = database_path(data_dir);
  for (std::string_view suffix : kDatabaseSuffixes) {
    const std::filesystem::path file = companion(database, suffix);
    if (entry_exists(file) && !is_plain_file(file)) return true;
  }
  const bool has_log = holds_bytes(companion(database, "-wal"));
  if (!entry_exists(database)) return has_log;
  // A clean exit leaves no -wal, so one found after it was put there from elsewhere.
  if (!previous_exit_unclean && has_log) return true;
  if (!quick_check_database(database)) return true;
  auto contents = contents_of(database);
  if (!contents || *contents == Contents::Foreign) return true;
  if (*contents == Contents::Ours) return false;
  // An empty file is a new database, unless backups say there was data: then it is what is left
  // of that data.
  auto backup = newest_sound_backup(data_dir);
  if (!backup) return std::unexpected(backup.error());
  return backup->has_value();
}

// What a run killed in the middle of a backup, an export or an import left behind: unfinished
// backup copies and exports, import-<id>.db files and the working copies in restore-temp. Only
// one instance runs on a data directory, so none of them is in use at start-up. A work folder
// (backups, exports, restore-temp, recovery) that is a link is removed as the link, never
// emptied.
void remove_interrupted_work(const std::filesystem::path& data_dir) {
  clean_work_folder(backups_dir(data_dir), is_unfinished_backup);
  clean_work_folder(exports_dir(data_dir), [](std::string_view name) { return name.ends_with(kPartialSuffix); });
  clean_work_folder(working_copies_dir(data_dir), [](std::string_view) { return true; });
  remove_if_link(recovery_dir(data_dir));
  // The data directory itself may be reached through a link: that is where the person keeps it.
  remove_entries(data_dir, [](std::string_view name) { return is_import_file_name(name); });
}

// "healthy", "restored_backup", "reset_after_corruption".
std::string_view database_status_text(DatabaseStatus status) {
  switch (status) {
    case DatabaseStatus::Healthy: return "healthy";
    case DatabaseStatus::RestoredBackup: return "restored_backup";
    case DatabaseStatus::ResetAfterCorruption: return "reset_after_corruption";
  }
  return "healthy";
}

}  // namespace

nlohmann::ordered_json startup_health_json(const StartupHealth& health) {
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  return {{"previousExitUnclean", health.previous_exit_unclean},
          {"databaseStatus", database_status_text(health.database_status)},
          {"recoveredBackup", optional_text(health.recovered_backup)},
          {"quarantinedDatabase", optional_text(health.quarantined_database)},
          {"legacyImportFailure", optional_text(health.legacy_import_failure)}};
}

nlohmann::json startup_check_log_context(const StartupHealth& health) {
  return {{"status", database_status_text(health.database_status)},
          {"recoveredBackup", health.database_status == DatabaseStatus::RestoredBackup},
          {"quarantinedDatabase", health.quarantined_database.has_value()}};
}

StorageResult<void> quick_check_database(const std::filesystem::path& file) {
  auto connection = open_for_check(file);
  if (!connection) return std::unexpected(connection.error());
  return quick_check(connection->get());
}

StorageResult<CheckedStorage> check_and_open_storage(const std::filesystem::path& data_dir,
                                                     bool previous_exit_unclean) {
  remove_interrupted_work(data_dir);
  StartupHealth health;
  health.previous_exit_unclean = previous_exit_unclean;
  auto damaged = is_damaged(data_dir, previous_exit_unclean);
  if (!damaged) return std::unexpected(damaged.error());
  if (*damaged) {
    // After a clean exit no -wal is this database's own log: pinlet.db alone may come back.
    if (auto recovered = recover_damaged_database(data_dir, previous_exit_unclean, health); !recovered) {
      return std::unexpected(recovered.error());
    }
  }
  auto storage = open_storage(data_dir);
  if (!storage) return std::unexpected(storage.error());
  if (auto checked = quick_check(storage->db()); !checked) return std::unexpected(checked.error());
  return CheckedStorage{std::move(*storage), std::move(health)};
}

}  // namespace pinlet::storage
