#include "commands/command_binding.hpp"
#include "commands/dispatcher.hpp"
#include "commands/snapshot_commands.hpp"

namespace pinlet::commands {

namespace {

// The program's commands in the order their names are tested. A row names the command, where
// it runs, and its body with the payload keys of the body's arguments in order, e.g.
//   {"restore_backup", RunsOn::MainThread, command<restore_backup, "name">},
// Bodies live in files by role (snapshot_commands.cpp, data_commands.cpp, import_commands.cpp,
// window_commands.cpp). A command joins the table together with its body.
constexpr CommandEntry rows[] = {
    {"load_snapshot", RunsOn::Task, command<load_snapshot>},
    {"get_startup_health", RunsOn::MainThread, command<get_startup_health>},
    {"save_snapshot", RunsOn::Task, command<save_snapshot, "snapshot">},
};

}  // namespace

CommandTable program_commands() { return rows; }

}  // namespace pinlet::commands
