#pragma once
// The process entry: reads the command line, builds the application on the shell and hands
// the main thread to its loop. The program's handlers come in as functions so that setup and
// the reactions live where they belong.

#include <expected>
#include <functional>
#include <string>

#include "lib/startup_options.hpp"
#include "shell/app.hpp"

namespace pinlet {

struct ProgramHandlers {
  std::function<void(shell::App&)> on_second_instance;
  std::function<void(const StartupShortcuts&, shell::App&, const shell::Shortcut&, shell::ShortcutState)>
      on_global_shortcut;
  std::function<void(shell::App&, shell::WindowEvent&)> on_window_event;
  std::function<std::expected<void, std::string>(shell::App&, const StartupOptions&)> setup;
  std::function<bool(shell::Invocation)> invoke;
  std::function<bool(std::string_view command, std::string_view key)> reads_argument_text;
  std::function<void(shell::App&, shell::RunEvent)> on_run_event;
};

inline constexpr std::string_view build_failed = "error while building Pinlet";
inline constexpr std::string_view setup_failed = "Failed to setup app: ";
inline constexpr std::string_view context_thread_failed = "unable to create thread with 8MiB stack";

// Builds the configuration on a new thread with an 8 MiB stack and waits for it.
std::expected<shell::Context, std::string> build_context_on_large_stack();

// Never returns: the process ends with the loop's exit code, 0 after handing over to a running
// instance, or 1 after a fatal message on the standard error stream.
[[noreturn]] void run_app(int argc, char** argv, ProgramHandlers handlers);

int program_main(int argc, char** argv, ProgramHandlers handlers);

}  // namespace pinlet
