#include "commands/command_binding.hpp"
#include "commands/dispatcher.hpp"

namespace pinlet::commands {

namespace {

// The program's commands in the order their names are tested. A row names the command, where
// it runs, and its body with the payload keys of the body's arguments in order, e.g.
//   {"restore_backup", RunsOn::MainThread, command<restore_backup, "name">},
// Bodies live in files by role (snapshot_commands.cpp, data_commands.cpp, import_commands.cpp,
// window_commands.cpp). A command joins the table together with its body.
constexpr std::initializer_list<CommandEntry> rows = {};

}  // namespace

CommandTable program_commands() { return {rows.begin(), rows.size()}; }

}  // namespace pinlet::commands
