#include "commands/storage_access.hpp"

#include "diagnostics/event_log.hpp"
#include "storage/load.hpp"
#include "storage/record_json.hpp"

namespace pinlet::commands {

namespace {

// A restore or an import whose automatic backup failed after the commit still succeeds (a
// manual backup came just before, and the page's next save tries again); the failure goes to
// the log.
void log_auto_backup_failure(const std::filesystem::path& data_dir, const storage::SaveReport& report) {
  if (!report.auto_backup_failure) return;
  diagnostics::log_event(data_dir, "storage.auto_backup_failed",
                         {{"errorKind", "storage"}, {"message", storage::storage_error_words(*report.auto_backup_failure)}});
}

}  // namespace

std::unexpected<std::string> refused(const storage::Storage& storage, const storage::StorageError& error) {
  if (error.code != 0) {
    diagnostics::log_event(storage.data_dir, "storage.command_failed", {{"words", storage::storage_error_words(error)}});
  }
  return std::unexpected(storage::format_storage_error(error));
}

shell::JsonText snapshot_reply(const storage::AppSnapshot& snapshot) {
  return shell::JsonText{storage::serialize_app_snapshot(snapshot)};
}

std::expected<shell::JsonText, std::string> store_and_reload(const storage::Storage& storage,
                                                         const storage::AppSnapshot& snapshot) {
  auto saved = storage::save_all(storage, snapshot);
  if (!saved) return refused(storage, saved.error());
  log_auto_backup_failure(storage.data_dir, *saved);
  auto stored = storage::load_all(storage);
  if (!stored) return refused(storage, stored.error());
  return snapshot_reply(*stored);
}

}  // namespace pinlet::commands
