/*
 * Carries out the data page's commands against the storage state. Each body except data_directory
 * and the two folder openers passes its work to with_storage and sends any storage failure through
 * refused. Paths go back as text made by path_text, and the dispatcher rejects the call if the
 * JSON writer cannot encode that text. The folder openers answer later through the invocation's
 * responder, once xdg-open has exited.
 */
#include "commands/data_commands.hpp"

#include "commands/file_manager.hpp"
#include "diagnostics/diagnostics_report.hpp"
#include "storage/backups.hpp"
#include "storage/exports.hpp"
#include "storage/file_io.hpp"
#include "storage/load.hpp"
#include "storage/outside_database.hpp"
#include "storage/path_text.hpp"
#include "storage/record_json.hpp"

namespace pinlet::commands {

namespace fs = std::filesystem;
using storage::Storage;

// Reads data_dir directly, without with_storage; a folder name the JSON writer cannot encode makes
// the dispatcher reject the call.
CommandResult<std::string> data_directory(StorageStatePtr state) { return storage::path_text(state->data_dir); }

namespace {

// The page says a folder was opened only when the opener exited 0, so the answer waits for it;
// the main loop runs on meanwhile, and the page holds no busy state over the wait.
CommandResult<AnswerLater> answer_once_opened(const shell::Invocation& call, const fs::path& folder,
                                              std::string_view failed) {
  // The responder is copied into the callback so it can answer after this call returns; failed is
  // only a view, so callers pass literals that outlive the opener.
  auto opened = open_in_file_manager(folder, [responder = call.responder, failed](auto status) {
    if (status) responder.resolve(shell::Json(nullptr));
    else responder.reject(std::string(failed) + status.error());
  });
  // When xdg-open cannot start, the callback is never registered, so this error is the only
  // answer.
  if (!opened) return std::unexpected(std::string(failed) + opened.error());
  return AnswerLater{};
}

}  // namespace

CommandResult<AnswerLater> open_data_directory(const shell::Invocation& call, StorageStatePtr state) {
  return answer_once_opened(call, state->data_dir, "无法打开数据目录：");
}

CommandResult<AnswerLater> open_export_directory(const shell::Invocation& call, StorageStatePtr state) {
  const fs::path exports = storage::exports_dir(state->data_dir);
  // The exports folder is created first so the opener gets a path that exists; with no Storage in
  // hand, the error goes through storage_error_reason instead of refused.
  if (auto created = storage::create_folders(exports); !created) return std::unexpected(storage::storage_error_reason(created.error()));
  return answer_once_opened(call, exports, "无法打开导出目录：");
}

CommandResult<std::string> backup_now(StorageStatePtr state) {
  return with_storage(*state, [](Storage& storage) -> CommandResult<std::string> {
    auto backup = storage::create_backup(storage, false);
    if (!backup) return refused(storage, backup.error());
    return storage::path_text(*backup);
  });
}

CommandResult<shell::JsonText> list_backups(StorageStatePtr state) {
  return with_storage(*state, [](Storage& storage) -> CommandResult<shell::JsonText> {
    auto backups = storage::scan_backups(storage.data_dir);
    if (!backups) return refused(storage, backups.error());
    // ordered_json keeps each backup's fields in the order backup_info_json adds them; this text
    // skips the dispatcher's encoding check, but a dump failure throws and the dispatcher turns it
    // into a rejection.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& backup : *backups) list.push_back(storage::backup_info_json(backup));
    return shell::JsonText{list.dump()};
  });
}

CommandResult<shell::JsonText> restore_backup(std::string name, StorageStatePtr state) {
  return with_storage(*state, [&](Storage& storage) -> CommandResult<shell::JsonText> {
    auto file = storage::resolve_backup(storage.data_dir, name);
    if (!file) return refused(storage, file.error());
    // Everything is checked before the safety backup and the write; the backup is stored as
    // it was, without the import rules.
    auto snapshot = storage::validate_database_file(storage.data_dir, *file);
    if (!snapshot) return refused(storage, snapshot.error());
    // The safety backup comes only after the name is resolved and the file validated, so a bad
    // name or file leaves neither a new backup nor a write.
    if (auto safety = storage::create_backup(storage, false); !safety) return refused(storage, safety.error());
    return store_and_reload(storage, *snapshot);
  });
}

CommandResult<void> delete_backup(std::string name, StorageStatePtr state) {
  return with_storage(*state, [&](Storage& storage) -> CommandResult<void> {
    auto file = storage::resolve_backup(storage.data_dir, name);
    if (!file) return refused(storage, file.error());
    // Deleting takes no safety backup first.
    if (auto removed = storage::remove_file(*file); !removed) return refused(storage, removed.error());
    return {};
  });
}

CommandResult<std::string> export_backup(std::string name, StorageStatePtr state) {
  return with_storage(*state, [&](Storage& storage) -> CommandResult<std::string> {
    auto file = storage::resolve_backup(storage.data_dir, name);
    if (!file) return refused(storage, file.error());
    const fs::path exports = storage::exports_dir(storage.data_dir);
    const fs::path copy = exports / file->filename();
    if (auto created = storage::create_folders(exports); !created) return refused(storage, created.error());
    // The copy is written to the partial path that write_whole provides, not straight to the
    // exports name.
    auto copied = storage::write_whole(copy, [&](const fs::path& partial) { return storage::copy_file_over(*file, partial); });
    if (!copied) return refused(storage, copied.error());
    return storage::path_text(copy);
  });
}

CommandResult<std::string> export_json(StorageStatePtr state) {
  return with_storage(*state, [](Storage& storage) -> CommandResult<std::string> {
    const fs::path exports = storage::exports_dir(storage.data_dir);
    if (auto created = storage::create_folders(exports); !created) return refused(storage, created.error());
    const fs::path file = exports / storage::export_file_name("pinlet-", storage::Clock::now());
    // The load runs only once the exports folder exists, so a folder failure costs no read of the
    // stored data.
    auto snapshot = storage::load_all(storage);
    if (!snapshot) return refused(storage, snapshot.error());
    const std::string text = storage::serialize_app_snapshot(*snapshot, 2);
    auto written = storage::write_whole(file, [&](const fs::path& partial) { return storage::write_file(partial, text); });
    if (!written) return refused(storage, written.error());
    return storage::path_text(file);
  });
}

CommandResult<std::string> export_diagnostics(StorageStatePtr state) {
  return with_storage(*state, [](Storage& storage) -> CommandResult<std::string> {
    auto report = diagnostics::export_diagnostics_report(storage);
    if (!report) return refused(storage, report.error());
    return storage::path_text(*report);
  });
}

}  // namespace pinlet::commands
