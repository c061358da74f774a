#include "commands/file_manager.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "lib/private_files.hpp"

namespace pinlet::commands {

namespace {

std::expected<void, std::string> exit_outcome(gint wait_status) {
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    if (code == 0) return {};
    return std::unexpected("打开程序以退出码 " + std::to_string(code) + " 结束");
  }
  if (WIFSIGNALED(wait_status)) return std::unexpected("打开程序被信号 " + std::to_string(WTERMSIG(wait_status)) + " 终止");
  return std::unexpected(std::string("打开程序异常结束"));
}

void on_opener_exit(GPid pid, gint wait_status, gpointer data) {
  std::unique_ptr<OpenerExit> exited(static_cast<OpenerExit*>(data));
  g_spawn_close_pid(pid);
  (*exited)(exit_outcome(wait_status));
}

}  // namespace

std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder, OpenerExit exited) {
  // An argument vector, never a shell line: the path reaches the opener as one argument
  // whatever it holds.
  std::string program = "xdg-open";
  std::string argument = folder.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  GPid pid{};
  GError* error = nullptr;
  // The file manager may stay as the session's own: it gets the session's umask, not ours.
  auto session_files = [](gpointer) { ::umask(session_umask()); };
  if (!g_spawn_async(nullptr, argv, nullptr, flags, session_files, nullptr, &pid, &error)) {
    std::string text = error->code == G_SPAWN_ERROR_NOENT ? "找不到打开程序 xdg-open" : error->message;
    g_error_free(error);
    return std::unexpected(std::move(text));
  }
  // The watch reaps the child on the default main context and hands its status on.
  g_child_watch_add(pid, on_opener_exit, new OpenerExit(std::move(exited)));
  return {};
}

}  // namespace pinlet::commands
