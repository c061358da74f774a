#include "commands/snapshot_commands.hpp"

#include "commands/storage_access.hpp"
#include "diagnostics/event_log.hpp"
#include "storage/load.hpp"
#include "storage/save.hpp"
#include "storage/snapshot_validator.hpp"

namespace pinlet::commands {

CommandResult<shell::JsonText> load_snapshot(std::shared_ptr<storage::StorageState> state) {
  storage::StorageResult<storage::AppSnapshot> snapshot;
  {
    auto storage = storage::lock_storage(*state);
    if (!storage) return std::unexpected(storage.error());
    snapshot = storage::load_all(**storage);
  }  // the reply is built without holding the lock
  if (!snapshot) return std::unexpected(storage::format_storage_error(snapshot.error()));
  return snapshot_reply(*snapshot);
}

CommandResult<void> save_snapshot(storage::AppSnapshot snapshot, std::shared_ptr<storage::StorageState> state) {
  auto storage = storage::lock_storage(*state);
  if (!storage) return std::unexpected(storage.error());
  auto unique = storage::refuse_repeated_ids(snapshot);
  auto saved = unique ? storage::save_all(**storage, snapshot) : std::unexpected(unique.error());
  if (!saved) {
    diagnostics::log_event(state->data_dir, "storage.save_failed", {{"errorKind", "storage"}});
    return std::unexpected(storage::format_storage_error(saved.error()));
  }
  // The data is committed; the page must not retry for a backup that the next due save makes.
  log_auto_backup_failure(state->data_dir, *saved);
  return {};
}

CommandResult<shell::JsonText> get_startup_health(std::shared_ptr<storage::StorageState> state) {
  return shell::JsonText{storage::startup_health_json(state->startup_health).dump()};
}

}  // namespace pinlet::commands
