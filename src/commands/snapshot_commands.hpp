#pragma once
// The page's way to its data: the whole snapshot in and out, and how the start went.

#include <memory>

#include <nlohmann/json.hpp>

#include "commands/command_binding.hpp"
#include "storage/records.hpp"
#include "storage/storage_state.hpp"

namespace pinlet::commands {

// The stored snapshot (under the storage lock), its records in field order, with one key more:
// `storedRevision` names what was read, as a save's answer does, for `save_snapshot_changes`;
// null for the first-run snapshot, which nothing stored yet.
// The first load after start may answer only the snapshot's first to-dos in stored order; its
// `todosToCome` key then counts the others, which `load_snapshot_rest` answers.
CommandResult<shell::JsonText> load_snapshot(std::shared_ptr<storage::StorageState> state);

// The to-dos the first load left to come, a JSON array in stored order; refused when they are
// gone (asked for again, or the database was written since the first part was read).
CommandResult<shell::JsonText> load_snapshot_rest(std::shared_ptr<storage::StorageState> state);

// Stores the snapshot as the whole data set; a failure is logged as "storage.save_failed". A
// call that carries the page's timing marks logs where a successful save spent its time. The
// answer names what the database now holds, for `save_snapshot_changes`.
CommandResult<std::string> save_snapshot(storage::AppSnapshot snapshot, const shell::Invocation& call,
                                         std::shared_ptr<storage::StorageState> state);

// Stores the changes made since the save whose answer was `base`, as `save_snapshot` of the
// whole changed snapshot would; refused, writing nothing, when anything else wrote the
// database after that save. Answers as `save_snapshot` does.
CommandResult<std::string> save_snapshot_changes(storage::SnapshotChanges changes, std::string base,
                                                 const shell::Invocation& call,
                                                 std::shared_ptr<storage::StorageState> state);

// The start-up health record (read without the lock), with `unavailableShortcuts`: the names of
// the global shortcuts that setup could not grab.
CommandResult<shell::JsonText> get_startup_health(const shell::Invocation& call,
                                                  std::shared_ptr<storage::StorageState> state);

}  // namespace pinlet::commands
