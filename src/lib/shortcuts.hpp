#pragma once
// The program's two global shortcuts: their grabs, and the ones another program holds, which
// the panel tells the user about once.

#include <filesystem>
#include <string>
#include <vector>

#include "lib/startup_options.hpp"
#include "shell/app.hpp"

namespace pinlet {

// The shortcuts setup could not grab, by their names as the panel shows them.
struct UnavailableShortcuts {
  std::vector<std::string> names;
};

// Grabs the show-panel shortcut, then the quick-add one. A refused grab (another program holds
// the keys) is logged and kept in the managed UnavailableShortcuts; setup goes on.
void register_shortcuts(shell::App& app, shell::ManagedState& state, const std::filesystem::path& data_dir,
                        const StartupOptions& options);

}  // namespace pinlet
