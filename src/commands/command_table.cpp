/*
 * Lists every command the page may call and binds each one to its body, and program_commands hands
 * the list to the dispatcher as a span. The dispatcher finds a row by exact name with a linear
 * search and uses the first match, so a repeated name would leave the later row unreachable. Task
 * rows (the snapshot loads and saves) run on a worker thread and are rejected when the shell
 * offers none; every other row runs on the thread that delivered the call. A row's keys must match
 * its body's payload parameters in number, which binding::run checks at compile time.
 * Import_snapshot's "snapshot" key is read from its raw text because its parameter type asks for
 * that.
 */
#include "commands/autostart_commands.hpp"
#include "commands/command_binding.hpp"
#include "commands/data_commands.hpp"
#include "commands/dispatcher.hpp"
#include "commands/import_commands.hpp"
#include "commands/snapshot_commands.hpp"
#include "commands/window_commands.hpp"

namespace pinlet::commands {

namespace {

// The program's commands in the order their names are tested. A row names the command, where
// it runs, and its body with the payload keys of the body's arguments in order, e.g.
//   {"restore_backup", RunsOn::MainThread, command<restore_backup, "name">},
// Bodies live in files by role (snapshot_commands.cpp, data_commands.cpp, import_commands.cpp,
// window_commands.cpp). A command joins the table together with its body.
constexpr CommandEntry rows[] = {
    {"load_snapshot", RunsOn::Task, command<load_snapshot>},
    {"load_snapshot_rest", RunsOn::Task, command<load_snapshot_rest>},
    {"get_startup_health", RunsOn::MainThread, command<get_startup_health>},
    {"save_snapshot", RunsOn::Task, command<save_snapshot, "snapshot">},
    {"save_snapshot_changes", RunsOn::Task, command<save_snapshot_changes, "changes", "base">},
    {"import_legacy_data", RunsOn::MainThread, command<import_legacy_data, "path">},
    {"data_directory", RunsOn::MainThread, command<data_directory>},
    {"open_data_directory", RunsOn::MainThread, command<open_data_directory>},
    {"backup_now", RunsOn::MainThread, command<backup_now>},
    {"list_backups", RunsOn::MainThread, command<list_backups>},
    {"restore_backup", RunsOn::MainThread, command<restore_backup, "name">},
    {"delete_backup", RunsOn::MainThread, command<delete_backup, "name">},
    {"export_backup", RunsOn::MainThread, command<export_backup, "name">},
    {"export_json", RunsOn::MainThread, command<export_json>},
    {"export_diagnostics", RunsOn::MainThread, command<export_diagnostics>},
    {"import_snapshot", RunsOn::MainThread, command<import_snapshot, "snapshot", "merge">},
    {"import_database", RunsOn::MainThread, command<import_database, "bytes">},
    {"open_export_directory", RunsOn::MainThread, command<open_export_directory>},
    {"show_quick_add", RunsOn::MainThread, command<show_quick_add>},
    {"quick_add_ready", RunsOn::MainThread, command<quick_add_ready>},
    {"focus_main", RunsOn::MainThread, command<focus_main>},
    {"hide_main", RunsOn::MainThread, command<hide_main>},
    {"set_desktop_layer", RunsOn::MainThread, command<set_desktop_layer, "enabled">},
    {"ensure_widget_visible", RunsOn::MainThread, command<ensure_widget_visible, "label">},
    {"widget_metrics", RunsOn::MainThread, command<widget_metrics, "label">},
    {"auto_collapse_window", RunsOn::MainThread, command<auto_collapse_window, "label", "enabled">},
    {"snap_collapsed_window", RunsOn::MainThread, command<snap_collapsed_window, "label">},
    {"dock_window", RunsOn::MainThread, command<dock_window, "label", "expanded", "width", "height">},
    {"configure_window_policy", RunsOn::MainThread,
     command<configure_window_policy, "enabled", "expandedWidth", "suspended">},
    {"exit_app", RunsOn::MainThread, command<exit_app>},
    {"set_autostart", RunsOn::MainThread, command<set_autostart, "enabled">},
    {"autostart_enabled", RunsOn::MainThread, command<autostart_enabled>},
};

}  // namespace

// The rows have static storage, and so do the literal names they view, so the span stays valid for
// the whole program and callers may keep it.
CommandTable program_commands() { return rows; }

}  // namespace pinlet::commands
