/*
 * Builds the autostart registration from the context and the running executable's path. It
 * enables, disables or queries that registration through the shell's autostart entry functions.
 * The App overloads fetch the shared registration that run_app puts into the application's managed
 * state. They fail with a message when it is absent, and otherwise delegate to the registration
 * overloads.
 */
#include "lib/autostart.hpp"

#include "lib/startup_options.hpp"

namespace pinlet {

namespace {

std::expected<std::shared_ptr<AutostartRegistration>, std::string> managed_registration(shell::App& app) {
  auto registration = app.state().get<AutostartRegistration>();
  // A missing registration becomes a user-facing error instead of a null dereference in the
  // callers.
  if (!registration) return std::unexpected("开机自动启动不可用");
  return registration;
}

}  // namespace

std::expected<AutostartRegistration, std::string> make_autostart_registration(const shell::Context& context) {
  auto program = shell::executable_path();
  // The shell's reason is appended to the message, so the user sees why the path is unknown.
  if (!program) return std::unexpected("无法确定程序所在的位置：" + program.error());
  // The entry always carries the autostart flag as its only argument, so a start at log-in can be
  // told apart from a start from the menu.
  return AutostartRegistration{
      .file = shell::autostart_entry_path(context.identifier),
      .entry = {.name = context.product_name, .program = *program, .arguments = {std::string(autostart_flag)}},
  };
}

std::expected<void, std::string> set_autostart(const AutostartRegistration& registration, bool enabled) {
  // Enabling writes the whole entry to the file, and disabling removes the file, so the file's
  // presence is the setting.
  return enabled ? shell::write_autostart_entry(registration.file, registration.entry)
                 : shell::remove_autostart_entry(registration.file);
}

std::expected<bool, std::string> autostart_enabled(const AutostartRegistration& registration) {
  return shell::autostart_entry_enabled(registration.file);
}

std::expected<void, std::string> set_autostart(shell::App& app, bool enabled) {
  auto registration = managed_registration(app);
  if (!registration) return std::unexpected(registration.error());
  // The double dereference unwraps first the expected and then the shared_ptr it holds.
  return set_autostart(**registration, enabled);
}

std::expected<bool, std::string> autostart_enabled(shell::App& app) {
  auto registration = managed_registration(app);
  if (!registration) return std::unexpected(registration.error());
  return autostart_enabled(**registration);
}

}  // namespace pinlet
