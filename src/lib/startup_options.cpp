/*
 * Fixes both shortcuts to Ctrl+Shift with Space or Return, and sets the autostart flag when any
 * argument equals it exactly.
 */
#include "lib/startup_options.hpp"

#include <X11/keysym.h>

#include <algorithm>

namespace pinlet {

StartupOptions scan_command_line(std::span<const std::string_view> arguments) {
  return StartupOptions{
      .showMainShortcut = {shell::Control | shell::Shift, XK_space},
      .quickAddShortcut = {shell::Control | shell::Shift, XK_Return},
      .launchedByAutostart = std::ranges::find(arguments, autostart_flag) != arguments.end(),
  };
}

}  // namespace pinlet
