#include "commands/snapshot_commands.hpp"

#include <chrono>
#include <cmath>

#include "commands/storage_access.hpp"
#include "diagnostics/event_log.hpp"
#include "storage/load.hpp"
#include "storage/save.hpp"
#include "storage/snapshot_validator.hpp"

namespace pinlet::commands {

namespace {

using Clock = shell::CallTiming::Clock;

double milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::round(std::chrono::duration<double, std::milli>(to - from).count() * 1000) / 1000;
}

// One line per save while the benchmarks ask for timing: the page's copy and writing of the
// snapshot, the message through the web view, the native JSON parse, the records made from it
// (on the worker), and the write through the commit.
void log_save_timing(const std::filesystem::path& data_dir, const shell::CallTiming& timing,
                     Clock::time_point records_read, Clock::time_point written) {
  if (!timing.page_started || !timing.page_posted) return;
  diagnostics::log_event(data_dir, "debug.save_timing",
                         {{"pageCopyMs", milliseconds(*timing.page_started, *timing.page_posted)},
                          {"messageMs", milliseconds(*timing.page_posted, timing.received)},
                          {"parseMs", milliseconds(timing.received, timing.parsed)},
                          {"recordsMs", milliseconds(timing.parsed, records_read)},
                          {"writeMs", milliseconds(records_read, written)}});
}

}  // namespace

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

CommandResult<void> save_snapshot(storage::AppSnapshot snapshot, const shell::Invocation& call,
                                  std::shared_ptr<storage::StorageState> state) {
  auto records_read = Clock::now();
  auto storage = storage::lock_storage(*state);
  if (!storage) return std::unexpected(storage.error());
  auto unique = storage::refuse_repeated_ids(snapshot);
  auto saved = unique ? storage::save_all(**storage, snapshot) : std::unexpected(unique.error());
  // A failed automatic backup fails the save too, although the data is committed: the page
  // shows it and retries, and the retry makes the backup while it is due.
  auto failure = saved ? saved->auto_backup_failure : saved.error();
  if (failure) {
    diagnostics::log_event(state->data_dir, "storage.save_failed", {{"errorKind", "storage"}});
    return std::unexpected(storage::format_storage_error(*failure));
  }
  log_save_timing(state->data_dir, call.timing, records_read, Clock::now());
  return {};
}

CommandResult<shell::JsonText> get_startup_health(std::shared_ptr<storage::StorageState> state) {
  return shell::JsonText{storage::startup_health_json(state->startup_health).dump()};
}

}  // namespace pinlet::commands
