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
  // SIGTERM, SIGINT or SIGHUP. Caught from the first moment of the process; one that comes
  // before setup has finished is handed over once it has. Left empty, the signals end the
  // process as they do by default.
  std::function<void(shell::App&)> on_quit_signal;
};

inline constexpr std::string_view build_failed = "error while building Pinlet";
inline constexpr std::string_view setup_failed = "Failed to setup app: ";
inline constexpr std::string_view context_thread_failed = "unable to create thread with 8MiB stack";
// Setup's texts for a data folder that cannot be found or made ready: the entry prepares the
// folder's lock with them before setup runs.
inline constexpr std::string_view no_data_dir = "无法确定数据目录：";
inline constexpr std::string_view no_session = "无法初始化运行状态：";
inline constexpr std::string_view data_folder_in_use = "另一个待办正在使用这个数据文件夹，本次启动已取消：";

// Builds the configuration on a new thread with an 8 MiB stack and waits for it.
std::expected<shell::Context, std::string> build_context_on_large_stack();

// Never returns: the process ends with the loop's exit code, 0 after handing over to a running
// instance (the one of this runtime folder, or the one that holds the data folder), or 1 after
// a fatal message on the standard error stream.
[[noreturn]] void run_app(int argc, char** argv, ProgramHandlers handlers);

int program_main(int argc, char** argv, ProgramHandlers handlers);

}  // namespace pinlet
