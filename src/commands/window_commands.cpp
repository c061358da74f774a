/*
 * Command bodies through which the pages drive the two windows. Each looks its window up by label,
 * turns a missing window into the page's error text, and passes the native window to the platform
 * calls. The shared policy flags carry `main_hidden` and `topmost` from one command to the next.
 * The layer, focus and hide commands store the wanted state before they touch the window, and the
 * later dock, collapse and snap calls read it back.
 */
#include "commands/window_commands.hpp"

#include "lib/window_actions.hpp"
#include "lib/window_settings.hpp"
#include "platform/widget_metrics.hpp"
#include "platform/window_placement.hpp"

namespace pinlet::commands {

namespace {

// The window with that label and its window-system calls.
CommandResult<platform::X11WindowSystem> window_by_label(shell::App& app, std::string_view label) {
  // `app.window` gives null for an unknown label; the label is appended to the error so the page
  // can tell which window it asked for.
  shell::Window* window = app.window(label);
  if (!window) return std::unexpected("窗口不存在：" + std::string(label));
  return native_window(*window);
}

CommandResult<platform::X11WindowSystem> main_window(shell::App& app) {
  shell::Window* main = app.window(main_label);
  if (!main) return std::unexpected(std::string(main_window_missing));
  return native_window(*main);
}

CommandResult<shell::JsonText> metrics_text(const platform::PlatformResult<platform::WidgetMetrics>& metrics) {
  auto json = platform::serialize_widget_metrics(metrics);
  if (!json) return std::unexpected(json.error());
  return shell::JsonText{json->dump()};
}

}  // namespace

CommandResult<void> show_quick_add(shell::App& app) { return pinlet::show_quick_add(app); }

CommandResult<void> quick_add_ready(const shell::Invocation& call, shell::App& app) {
  // Only the quick-add window itself may report that it is ready; the same call from any other
  // window is refused and changes nothing.
  if (call.window != quick_add_label) return std::unexpected(std::string(invalid_quick_add_window));
  return quick_add_page_ready(app);
}

CommandResult<void> focus_main(shell::App& app, WindowPolicyPtr flags) {
  // Cleared before the focus so that the panel is no longer kept hidden, even when a later step of
  // this call fails.
  flags->main_hidden.store(false);
  if (auto focused = focus_main_window(app); !focused) return focused;
  auto main = main_window(app);
  if (!main) return std::unexpected(main.error());
  // The stored layer is applied again here because `set_desktop_layer` only stores it while the
  // panel is hidden; `focus_draft` is sent only after both steps succeed.
  if (auto layered = platform::set_window_topmost(*main, flags->topmost.load()); !layered) {
    return std::unexpected(layered.error());
  }
  return app.emit_to(main_label, events::focus_draft);
}

CommandResult<void> hide_main(shell::App& app, WindowPolicyPtr flags) {
  flags->main_hidden.store(true);  // the watcher keeps it hidden from now on
  auto main = main_window(app);
  if (!main) return std::unexpected(main.error());
  main->hide();
  // The flag was set first, so the panel stays hidden from now on even when this check reports
  // that the hide did not take.
  if (main->visible()) return std::unexpected(std::string(main_window_not_hidden));
  return {};
}

CommandResult<bool> set_desktop_layer(bool enabled, shell::App& app, WindowPolicyPtr flags) {
  // The panel's first layer call ends its start-up: the quick-add page loads from then on
  // instead of competing with it for the processor and the storage.
  load_quick_add_page(app);
  flags->topmost.store(enabled);
  // While the panel is hidden, the layer is only stored (`focus_main` applies it later), and the
  // call answers `enabled` as if it had been applied.
  if (flags->main_hidden.load()) return enabled;
  auto main = main_window(app);
  if (!main) return std::unexpected(main.error());
  return platform::set_window_topmost(*main, enabled);
}

CommandResult<void> ensure_widget_visible(std::string label, shell::App& app) {
  auto window = window_by_label(app, label);
  if (!window) return std::unexpected(window.error());
  platform::ensure_window_visible(*window);
  return {};
}

CommandResult<shell::JsonText> widget_metrics(std::string label, shell::App& app) {
  auto window = window_by_label(app, label);
  if (!window) return std::unexpected(window.error());
  return metrics_text(platform::compute_widget_metrics(*window));
}

CommandResult<bool> auto_collapse_window(std::string label, bool enabled, shell::App& app, WindowPolicyPtr flags) {
  auto window = window_by_label(app, label);
  if (!window) return std::unexpected(window.error());
  const bool topmost = flags->topmost.load();
  // The window is looked up before this check, so an unknown label is refused even when collapsing
  // is off; when it is off, the answer is false and no platform call is made.
  if (!enabled) return false;
  return platform::collapse_when_pointer_left(*window, topmost);
}

CommandResult<void> snap_collapsed_window(std::string label, shell::App& app, WindowPolicyPtr flags) {
  auto window = window_by_label(app, label);
  if (!window) return std::unexpected(window.error());
  return platform::snap_to_collapsed_strip(*window, flags->topmost.load());
}

CommandResult<shell::JsonText> dock_window(std::string label, bool expanded, double width, double height,
                                           shell::App& app, WindowPolicyPtr flags) {
  auto window = window_by_label(app, label);
  if (!window) return std::unexpected(window.error());
  // A panel kept hidden (a start to the tray) is placed where it will show, but not shown.
  const bool show = label != main_label || !flags->main_hidden.load();
  return metrics_text(platform::dock_window_right(*window, flags->topmost.load(), expanded, width, height, show));
}

CommandResult<void> configure_window_policy(bool enabled, double expanded_width, std::optional<bool> suspended,
                                            shell::App& app, WindowPolicyPtr flags) {
  flags->auto_collapse_enabled.store(enabled);
  if (suspended) flags->suspended.store(*suspended);
  // A width below `min_expanded_width` keeps the stored one, while `enabled` and `suspended` are
  // always stored; the change is announced only after every store.
  if (expanded_width >= min_expanded_width) flags->expanded_width.store(expanded_width);
  window_policy_changed(app);
  return {};
}

CommandResult<void> exit_app(shell::App& app) {
  end_program(app);
  return {};
}

}  // namespace pinlet::commands
