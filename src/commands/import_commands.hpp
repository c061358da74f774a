#pragma once
// Bringing data from outside into the live database: a snapshot document (replacing or merged
// by id), a whole database file, a folder of the previous version's files.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_binding.hpp"
#include "commands/storage_access.hpp"

namespace pinlet::commands {

CommandResult<shell::JsonText> import_snapshot(storage::AppSnapshot snapshot, bool merge, const shell::Invocation& call,
                                               StorageStatePtr state);
CommandResult<shell::JsonText> import_database(std::vector<std::uint8_t> bytes, StorageStatePtr state);
CommandResult<shell::JsonText> import_legacy_data(std::string path, StorageStatePtr state);

}  // namespace pinlet::commands
