#pragma once
// The process entry: builds the application on the shell and hands the main thread to its
// loop. main() gives it the shell's handlers, already bound to what the command line said.

#include <functional>
#include <string_view>

#include "shell/app.hpp"

namespace pinlet {

// The leads of the fatal messages: the program could not be built, or could not be set up.
inline constexpr std::string_view build_failed = "待办无法启动：";
inline constexpr std::string_view setup_failed = "待办初始化失败：";
// The title of the window that shows a fatal message.
inline constexpr std::string_view failure_title = "待办未能启动";
inline constexpr std::string_view context_thread_failed = "无法创建启动所用的线程：";
// Setup's texts for a data folder that cannot be found or made ready: the entry prepares the
// folder's lock with them before setup runs.
inline constexpr std::string_view no_data_dir = "无法确定数据目录：";
inline constexpr std::string_view no_session = "无法初始化运行状态：";
inline constexpr std::string_view data_folder_in_use = "另一个待办正在使用这个数据文件夹，本次启动已取消：";

// SIGTERM, SIGINT, SIGHUP or SIGQUIT (which would otherwise end the program without a save). Caught from the first moment of run_app; one that comes before
// setup has finished is handed over once it has. Left empty, the signals end the process as
// they do by default.
using QuitSignalHandler = std::function<void(shell::App&)>;

// Never returns: the process ends with the loop's exit code, 0 after handing over to a running
// instance (the one of this runtime folder, or the one that holds the data folder), or 1 after
// a fatal message on the standard error stream, shown in a window too until the user closes it.
[[noreturn]] void run_app(shell::Handlers handlers, QuitSignalHandler on_quit_signal);

}  // namespace pinlet
