/*
 * Scans the command line into startup options, builds the command table, and hands run_app the
 * handlers and the quit-signal handler. std::bind_front binds the options' shortcuts and the table
 * as first arguments, and setup captures the options by value.
 */
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"
#include "lib/entry.hpp"
#include "lib/handlers.hpp"
#include "lib/setup.hpp"

int main(int argc, char** argv) {
  using namespace pinlet;
  const StartupOptions options = scan_command_line(std::vector<std::string_view>(argv, argv + argc));
  const commands::CommandTable commands = commands::program_commands();
  run_app(
      shell::Handlers{
          .on_second_instance = on_second_instance,
          .on_global_shortcut = std::bind_front(on_global_shortcut, options.shortcuts()),
          .on_window_event = on_window_event,
          .setup = [options](shell::App& app, shell::ManagedState& state) { return setup_app(app, state, options); },
          .invoke = std::bind_front(commands::invoke_handler, commands),
          .reads_argument_text = std::bind_front(commands::reads_argument_text, commands),
          .on_run_event = on_run_event,
      },
      on_quit_signal);
}
