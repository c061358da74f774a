#pragma once
// Switching and querying the program's autostart entry.

#include <memory>

#include "commands/command_binding.hpp"
#include "lib/autostart.hpp"

namespace pinlet::commands {

using AutostartPtr = std::shared_ptr<AutostartRegistration>;

CommandResult<void> set_autostart(bool enabled, AutostartPtr registration);
CommandResult<bool> autostart_enabled(AutostartPtr registration);

}  // namespace pinlet::commands
