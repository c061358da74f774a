/*
 * Forwards both autostart commands to the library through the shared registration, which the
 * binding refuses to pass as null.
 */
#include "commands/autostart_commands.hpp"

namespace pinlet::commands {

CommandResult<void> set_autostart(bool enabled, AutostartPtr registration) {
  return pinlet::set_autostart(*registration, enabled);
}

CommandResult<bool> autostart_enabled(AutostartPtr registration) { return pinlet::autostart_enabled(*registration); }

}  // namespace pinlet::commands
