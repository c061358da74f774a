#pragma once
// The autostart registration: the session's autostart entry for this program, started with
// the autostart flag. Only set_autostart changes it.

#include <expected>
#include <filesystem>
#include <string>

#include "shell/app.hpp"
#include "shell/autostart.hpp"

namespace pinlet {

struct AutostartRegistration {
  std::filesystem::path file;  // $XDG_CONFIG_HOME/autostart/<identifier>.desktop
  shell::AutostartEntry entry;
};

// Fails when the path of the running executable cannot be determined.
std::expected<AutostartRegistration, std::string> make_autostart_registration(const shell::Context& context);

std::expected<void, std::string> set_autostart(const AutostartRegistration& registration, bool enabled);
std::expected<bool, std::string> autostart_enabled(const AutostartRegistration& registration);

// The command bodies: the registration is managed by the application.
std::expected<void, std::string> set_autostart(shell::App& app, bool enabled);
std::expected<bool, std::string> autostart_enabled(shell::App& app);

}  // namespace pinlet
