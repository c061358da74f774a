/*
 * Tries to grab both global shortcuts in order. It logs each refused one with its display name and
 * collects those names in an UnavailableShortcuts that is managed even when empty.
 */
#include "lib/shortcuts.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "diagnostics/event_log.hpp"

namespace pinlet {

void register_shortcuts(shell::App& app, shell::ManagedState& state, const std::filesystem::path& data_dir,
                        const StartupOptions& options) {
  // Each display name is a fixed text paired with its option, used in the log and the list.
  const std::pair<shell::Shortcut, std::string_view> shortcuts[] = {
      {options.showMainShortcut, "Ctrl + Shift + Space"},
      {options.quickAddShortcut, "Ctrl + Shift + Enter"},
  };
  auto unavailable = std::make_shared<UnavailableShortcuts>();
  for (const auto& [shortcut, name] : shortcuts) {
    auto registered = app.register_shortcut(shortcut);
    if (registered) continue;
    diagnostics::log_event(data_dir, "app.shortcut_unavailable", {{"error", registered.error()}, {"shortcut", name}});
    unavailable->names.emplace_back(name);
  }
  state.manage(std::move(unavailable));
}

}  // namespace pinlet
