#pragma once
// Shows a folder in the desktop's file manager.

#include <expected>
#include <filesystem>
#include <string>

namespace pinlet::commands {

// Starts `xdg-open` (found through PATH) with the folder as its one argument and does not wait
// for it; the error is the system's text when it cannot be started.
std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder);

}  // namespace pinlet::commands
