/*
 * Each body takes its payload arguments first and its context parameters after them, matching its
 * row's keys. The restore, delete and export of a backup read "name"; the others read no payload.
 * Bodies returning AnswerLater answer through the invocation's responder themselves.
 */
#pragma once
// The data page's commands: the data folder, backups, the JSON export and the diagnostics
// report.

#include <string>

#include "commands/command_binding.hpp"
#include "commands/storage_access.hpp"

namespace pinlet::commands {

CommandResult<std::string> data_directory(StorageStatePtr state);
CommandResult<AnswerLater> open_data_directory(const shell::Invocation& call, StorageStatePtr state);
CommandResult<AnswerLater> open_export_directory(const shell::Invocation& call, StorageStatePtr state);
CommandResult<std::string> backup_now(StorageStatePtr state);
CommandResult<shell::JsonText> list_backups(StorageStatePtr state);
CommandResult<shell::JsonText> restore_backup(std::string name, StorageStatePtr state);
CommandResult<void> delete_backup(std::string name, StorageStatePtr state);
CommandResult<std::string> export_backup(std::string name, StorageStatePtr state);
CommandResult<std::string> export_json(StorageStatePtr state);
CommandResult<std::string> export_diagnostics(StorageStatePtr state);

}  // namespace pinlet::commands
