#pragma once
// Shows a folder in the desktop's file manager.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace pinlet::commands {

// How the opener ended: nothing when it exited 0, else a short text of its failure.
using OpenerExit = std::function<void(std::expected<void, std::string>)>;

// Starts `xdg-open` (found through PATH) with the folder as its one argument. The error is the
// system's text when it cannot be started; otherwise `exited` is called on the main loop once
// the opener has ended, so a caller can wait for its status without blocking that loop.
std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder, OpenerExit exited);

}  // namespace pinlet::commands
