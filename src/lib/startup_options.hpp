#pragma once
// What the entry hands to setup and to the global-shortcut handler.

#include <span>
#include <string_view>

#include "shell/shortcuts.hpp"

namespace pinlet {

inline constexpr std::string_view autostart_flag = "--pinlet-autostart";

// The two global shortcuts, as the shortcut handler keeps them.
struct StartupShortcuts {
  shell::Shortcut showMainShortcut;  // Ctrl+Shift+Space
  shell::Shortcut quickAddShortcut;  // Ctrl+Shift+Enter
};

struct StartupOptions {
  shell::Shortcut showMainShortcut;
  shell::Shortcut quickAddShortcut;
  bool launchedByAutostart = false;

  StartupShortcuts shortcuts() const { return {showMainShortcut, quickAddShortcut}; }
};

// The only option: the autostart flag, byte for byte, anywhere among the arguments (the
// program path included).
StartupOptions scan_command_line(std::span<const std::string_view> arguments);

}  // namespace pinlet
