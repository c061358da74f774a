#pragma once
// The setup hook: everything the commands and handlers need, in order, once, on the main
// thread before the loop delivers anything else. It never shows the main window: the page's
// first set_desktop_layer does, unless the panel starts hidden.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/startup_options.hpp"
#include "shell/app.hpp"

namespace pinlet {

// The previous version's data folder, looked for beside the program and in its resource folder
// (<program folder>/../share/<identifier>) only: the working folder is usually the home folder,
// where an unrelated "data" folder is common.
std::vector<std::filesystem::path> legacy_data_candidates(const std::filesystem::path& program,
                                                          std::string_view identifier);

// The quick-add window, created hidden.
shell::WindowDefinition quick_add_window_definition();

// Fills `state` with the storage, the window policy flags, the tray and the quick-add page.
std::expected<void, std::string> setup_app(shell::App& app, shell::ManagedState& state, const StartupOptions& options);

}  // namespace pinlet
