#include "commands/snapshot_commands.hpp"

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "commands/storage_access.hpp"
#include "diagnostics/event_log.hpp"
#include "lib/shortcuts.hpp"
#include "shell/payload.hpp"
#include "storage/load.hpp"
#include "storage/save.hpp"
#include "storage/save_limits.hpp"
#include "storage/snapshot_validator.hpp"

namespace pinlet::commands {

namespace {

// What storage hands the page nests no deeper than a save of it may.
static_assert(storage::rules::max_snapshot_depth == static_cast<std::size_t>(shell::max_argument_depth));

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

// The load's answer is the snapshot with this one key more, naming what it was read from, and
// the other when to-dos are still to come.
constexpr std::string_view kRevisionKey = R"(,"storedRevision":)";
constexpr std::string_view kToComeKey = R"(,"todosToCome":)";

constexpr std::string_view kRestGone = "读取数据失败：其余待办已无法读取，请重新打开应用";

constexpr std::string_view kStaleBase = "数据已在别处更改，需要完整保存";

// Whether the database still holds what the page's save answered as `base`.
bool holds(const storage::Storage& storage, std::string_view base) {
  const auto& saved = storage.page_save_changes;
  return saved && std::to_string(*saved) == base && sqlite3_total_changes64(storage.db()) == *saved;
}

// Runs one save of the page under the storage lock, when the database holds `base` (if one is
// given), and answers the name of what it left.
template <class Save>
CommandResult<std::string> page_save(storage::StorageState& state, const shell::Invocation& call,
                                     std::optional<std::string_view> base, Save&& save) {
  auto records_read = Clock::now();
  auto storage = storage::lock_storage(state);
  if (!storage) return std::unexpected(storage.error());
  if (base && !holds(**storage, *base)) return std::unexpected(std::string(kStaleBase));
  (*storage)->page_save_changes.reset();
  auto saved = save(**storage);
  // A failed automatic backup fails the save too, although the data is committed: the page
  // shows it and retries (with its whole snapshot), and the retry makes the backup while it is due.
  auto failure = saved ? saved->auto_backup_failure : saved.error();
  if (failure) {
    diagnostics::log_event(state.data_dir, "storage.save_failed",
                           {{"errorKind", "storage"}, {"words", storage::storage_error_words(*failure)}});
    return std::unexpected(storage::format_storage_error(*failure));
  }
  log_save_timing(state.data_dir, call.timing, records_read, Clock::now());
  auto changes = sqlite3_total_changes64((*storage)->db());
  (*storage)->page_save_changes = changes;
  return std::to_string(changes);
}

}  // namespace

CommandResult<shell::JsonText> load_snapshot(std::shared_ptr<storage::StorageState> state) {
  std::optional<storage::FirstLoadText> kept;
  storage::StorageResult<storage::AppSnapshot> snapshot;
  std::string revision = "null";
  {
    auto storage = storage::lock_storage(*state);
    if (!storage) return std::unexpected(storage.error());
    kept = storage::take_first_load_text(**storage);
    if (!kept) snapshot = storage::load_for_page(**storage);
    if (!kept && !snapshot) return std::unexpected(storage::format_storage_error(snapshot.error()));
    // What was read is a base for the page's changes too: its repairs need not come back whole.
    // The first-run snapshot of an empty database is stored by no one yet, so it is no base.
    if (auto empty = storage::database_is_empty(**storage); empty && !*empty) {
      const auto changes = sqlite3_total_changes64((*storage)->db());
      (*storage)->page_save_changes = changes;
      revision = '"' + std::to_string(changes) + '"';
    }
  }  // the reply is built without holding the lock
  std::string text = kept ? std::move(kept->text) : snapshot_reply(*snapshot).text;
  std::string keys = std::string(kRevisionKey) + revision;
  if (kept && kept->rest_count > 0) keys += std::string(kToComeKey) + std::to_string(kept->rest_count);
  text.insert(text.size() - 1, keys);
  return shell::JsonText{std::move(text)};
}

CommandResult<shell::JsonText> load_snapshot_rest(std::shared_ptr<storage::StorageState> state) {
  auto storage = storage::lock_storage(*state);
  if (!storage) return std::unexpected(storage.error());
  auto rest = storage::take_first_load_rest(**storage);
  if (!rest) return std::unexpected(std::string(kRestGone));
  return shell::JsonText{std::move(*rest)};
}

CommandResult<std::string> save_snapshot(storage::AppSnapshot snapshot, const shell::Invocation& call,
                                         std::shared_ptr<storage::StorageState> state) {
  return page_save(*state, call, std::nullopt,
                   [&](const storage::Storage& storage) -> storage::StorageResult<storage::SaveReport> {
                     if (auto unique = storage::refuse_repeated_ids(snapshot); !unique) {
                       return std::unexpected(unique.error());
                     }
                     return storage::save_all(storage, snapshot);
                   });
}

CommandResult<std::string> save_snapshot_changes(storage::SnapshotChanges changes, std::string base,
                                                 const shell::Invocation& call,
                                                 std::shared_ptr<storage::StorageState> state) {
  return page_save(*state, call, base,
                   [&](const storage::Storage& storage) -> storage::StorageResult<storage::SaveReport> {
                     if (auto unique = storage::refuse_repeated_ids(changes.changed); !unique) {
                       return std::unexpected(unique.error());
                     }
                     return storage::save_changes(storage, changes);
                   });
}

CommandResult<shell::JsonText> get_startup_health(const shell::Invocation& call,
                                                  std::shared_ptr<storage::StorageState> state) {
  auto health = storage::startup_health_json(state->startup_health);
  auto unavailable = call.state ? call.state->get<UnavailableShortcuts>() : nullptr;
  health["unavailableShortcuts"] = unavailable ? unavailable->names : std::vector<std::string>{};
  return shell::JsonText{health.dump()};
}

}  // namespace pinlet::commands
