#include "commands/file_manager.hpp"

#include <glib.h>

namespace pinlet::commands {

std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder) {
  // An argument vector, never a shell line: the path reaches the opener as one argument
  // whatever it holds. GLib reaps the child, so nothing is left to wait for.
  std::string program = "xdg-open";
  std::string argument = folder.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(std::move(text));
  }
  return {};
}

}  // namespace pinlet::commands
