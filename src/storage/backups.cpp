/*
 * Makes, lists and checks backup copies of the database in the backups folder. create_backup names
 * the file and calls copy_database, which checkpoints the log, copies every page through SQLite's
 * online backup into the partial path that write_whole hands it, and gives the copy the database
 * file's modification time; scan_backups orders by that time and resolve_backup turns a listed
 * name back into a path. Automatic and manual backups differ only in the name prefix.
 */
#include "storage/backups.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include "storage/file_io.hpp"
#include "storage/first_run.hpp"
#include "storage/path_text.hpp"
#include "storage/result_steps.hpp"
#include "storage/time_stamps.hpp"

namespace pinlet::storage {

namespace {

// Written by create_backup and matched by scan_backups; a different prefix would make existing
// automatic backups count as manual and escape pruning.
constexpr std::string_view kAutomaticPrefix = "pinlet-auto-";

// Finishes the backup handle on any return where it was not released.
struct BackupFinisher {
  void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

StorageResult<void> copy_pages(sqlite3* source, const std::filesystem::path& target) {
  // The library names every failure to create a file "unable to open database file"; making
  // the file first gives the system's reason (a read-only folder, a full disk).
  if (auto created = write_file(target, {}); !created) return created;
  auto destination = open_connection(target);
  if (!destination) return std::unexpected(destination.error());
  std::unique_ptr<sqlite3_backup, BackupFinisher> backup(
      sqlite3_backup_init(destination->get(), "main", source, "main"));
  if (!backup) return std::unexpected(sqlite::last_error(destination->get()));
  // -1 copies every remaining page in one step; the step and finish results are both checked.
  int stepped = sqlite3_backup_step(backup.get(), -1);
  // release() hands the handle to this call, so the deleter does not finish it a second time.
  int finished = sqlite3_backup_finish(backup.release());
  if (stepped != SQLITE_DONE || finished != SQLITE_OK) return std::unexpected(sqlite::last_error(destination->get()));
  // The pages carry the write-ahead log's mode, in which every later reader of the copy (the
  // start-up's check of backups, a database tool) would leave a -wal and -shm beside it. A
  // backup is the main file alone: it keeps the rollback journal's mode.
  return sqlite::execute(destination->get(), "PRAGMA journal_mode=DELETE;");
}

// An unreadable time lists the file as made now, so it sorts first instead of failing the whole
// listing.
Clock::time_point modified_or_now(const std::filesystem::directory_entry& entry) {
  std::error_code failure;
  auto modified = entry.last_write_time(failure);
  if (failure) return Clock::now();
  return std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(modified));
}

}  // namespace

nlohmann::ordered_json backup_info_json(const BackupInfo& backup) {
  return {{"name", backup.name},
          {"createdAt", backup.created_at},
          {"sizeBytes", backup.size_bytes},
          {"automatic", backup.automatic}};
}

std::filesystem::path backups_dir(const std::filesystem::path& data_dir) { return data_dir / "backups"; }

StorageResult<void> copy_database(const Storage& storage, const std::filesystem::path& target) {
  // A copy cut short by a kill never shows up as a backup.
  return write_whole(target, [&](const std::filesystem::path& partial) -> StorageResult<void> {
    if (auto checkpoint = execute_sql(storage, "PRAGMA wal_checkpoint(TRUNCATE);"); !checkpoint) return checkpoint;
    if (auto copied = copy_pages(storage.db(), partial); !copied) return copied;
    std::error_code failure;
    // The copy takes the database file's time, not the time of copying; a failure to read or set
    // it fails the whole copy.
    auto modified = std::filesystem::last_write_time(database_path(storage.data_dir), failure);
    if (!failure) std::filesystem::last_write_time(partial, modified, failure);
    if (failure) return std::unexpected(StorageError::io(failure));
    return {};
  });
}

bool is_unfinished_backup(std::string_view name) {
  // Strips each companion suffix that is present, in this order, then looks for kPartialSuffix, so
  // a partial copy and its journal, log or shared-memory file all count, while a finished "x.db"
  // does not.
  for (std::string_view companion : {"-journal", "-wal", "-shm"}) {
    if (name.ends_with(companion)) name.remove_suffix(companion.size());
  }
  return name.ends_with(kPartialSuffix);
}

StorageResult<std::filesystem::path> create_backup(const Storage& storage, bool automatic) {
  std::filesystem::path folder = backups_dir(storage.data_dir);
  if (auto created = create_folders(folder); !created) return std::unexpected(created.error());
  // Local time with milliseconds, so two backups made within the same second still get different
  // names.
  std::string name = std::string(automatic ? kAutomaticPrefix : "pinlet-") + local_file_stamp_millis(Clock::now()) + ".db";
  std::filesystem::path target = folder / name;
  if (auto copied = copy_database(storage, target); !copied) return std::unexpected(copied.error());
  return target;
}

StorageResult<std::vector<BackupInfo>> scan_backups(const std::filesystem::path& data_dir) {
  std::vector<BackupInfo> backups;
  std::error_code failure;
  std::filesystem::path folder = backups_dir(data_dir);
  // A missing folder gives the empty list too, not an error.
  if (!is_plain_folder(folder)) return backups;  // no backups are kept behind a link

  std::filesystem::directory_iterator entries(folder, failure);
  // increment(failure) ends the loop on a read error, which is then returned; an unreadable size
  // only sets that entry's size to 0.
  for (; !failure && entries != std::filesystem::directory_iterator(); entries.increment(failure)) {
    const auto& entry = *entries;
    if (entry.path().extension() != ".db") continue;
    std::error_code size_failure;
    std::uintmax_t size = entry.file_size(size_failure);
    std::string name = path_text(entry.path().filename());
    backups.push_back({.name = name,
                       .created_at = format_rfc3339(modified_or_now(entry)),
                       .size_bytes = size_failure ? 0 : static_cast<std::uint64_t>(size),
                       .automatic = name.starts_with(kAutomaticPrefix)});
  }
  if (failure) return std::unexpected(StorageError::io(failure));
  // Compares the text stamps as strings, descending; stable_sort keeps directory order among equal
  // stamps.
  std::ranges::stable_sort(backups, std::ranges::greater{}, &BackupInfo::created_at);
  return backups;
}

StorageResult<std::filesystem::path> resolve_backup(const std::filesystem::path& data_dir, std::string_view name) {
  auto invalid = [&] { return std::unexpected(StorageError::invalid_backup(std::string(name))); };
  // The name must be one path component; the NUL check needs the explicit length 3 because a
  // literal ends at its first \0. "../x.db" fails here, "a.db" passes on to the file checks.
  bool plain_name = !name.empty() && name != "." && name != ".." &&
                    name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
  if (!plain_name || !name.ends_with(".db")) return invalid();
  std::filesystem::path path = backups_dir(data_dir) / std::filesystem::path(name);
  // Both checks use symlink_status, so a link with a backup's name, or a backups folder that is a
  // link, gives InvalidBackup.
  if (!is_plain_folder(backups_dir(data_dir)) || !is_plain_file(path)) return invalid();
  return path;
}

}  // namespace pinlet::storage
