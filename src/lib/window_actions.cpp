/*
 * Carries out the window actions the handlers and setup ask for: showing and focusing the main
 * panel, the quick-add window whose page loads on demand, and the quit path. QuickAddPage's ready
 * and showing_waits flags tie show_quick_add, quick_add_page_ready and quick_add_page_ended
 * together, so a show asked before the page has loaded happens once it reports ready. Quitting
 * goes through the page when it listens for request_app_quit, and otherwise straight to
 * end_program. That closes the storage, removes the session marker only after a whole close,
 * removes the tray and exits.
 */
#include "lib/window_actions.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "diagnostics/event_log.hpp"
#include "lib/session.hpp"
#include "notify_icon/tray_icon.hpp"
#include "platform/window_placement.hpp"
#include "platform/window_policy.hpp"
#include "platform/x11/window_watcher_events.hpp"
#include "shell/tray.hpp"
#include "storage/storage_state.hpp"

namespace pinlet {

namespace {

// The tray icon's removal reaches the tray before the process ends.
constexpr auto exit_pause = std::chrono::milliseconds(80);

// Shows, restores and focuses the panel and clears the kept-hidden flag; errors are dropped.
void show_main_window(shell::App& app) {
  auto flags = app.state().get<platform::WindowPolicyFlags>();
  bool topmost = true;
  if (flags) {
    flags->main_hidden.store(false);
    topmost = flags->topmost.load();
  }
  // The focus error is dropped. Topmost is then reapplied from the stored flag, a step skipped
  // when there are no flags or no main window.
  static_cast<void>(focus_main_window(app));
  shell::Window* main = app.window(main_label);
  if (!flags || !main) return;
  if (auto native = native_window(*main)) static_cast<void>(platform::set_window_topmost(*native, topmost));
}

notify_icon::TrayIcon* find_main_tray(shell::App& app) {
  auto registry = app.state().get<shell::TrayRegistry>();
  return registry ? registry->find(main_tray_id) : nullptr;
}

}  // namespace

platform::PlatformResult<platform::X11WindowSystem> native_window(shell::Window& window) {
  return platform::X11WindowSystem::open(window.gtk_window());
}

void open_main_window(shell::App& app) {
  // suspended is stored before the panel is shown, and focus_draft is emitted even when showing
  // fails.
  if (auto flags = app.state().get<platform::WindowPolicyFlags>()) flags->suspended.store(true);
  show_main_window(app);
  static_cast<void>(app.emit_to(main_label, events::focus_draft));
}

void window_policy_changed(shell::App& app) {
  if (auto watcher = app.state().get<platform::WindowWatcher>()) watcher->look_soon();
}

std::expected<void, std::string> focus_main_window(shell::App& app) {
  shell::Window* main = app.window(main_label);
  if (!main) return std::unexpected(std::string(main_window_missing));
  // The window is shown and unminimized before the native check, so a failed native lookup leaves
  // it shown but unfocused.
  main->show();
  main->unminimize();
  auto native = native_window(*main);
  if (!native) return std::unexpected(native.error());
  platform::ensure_window_visible(*native);
  main->focus();
  return {};
}

void load_quick_add_page(shell::App& app) {
  if (shell::Window* quick_add = app.window(quick_add_label)) quick_add->load_page();
}

namespace {

std::expected<void, std::string> present_quick_add(shell::App& app, shell::Window& quick_add) {
  // The page resets before the window can take a key, so that no key typed at once is cleared.
  auto reset = app.emit(events::quick_add_reset);
  quick_add.center();
  quick_add.show();
  quick_add.focus();
  return reset;
}

}  // namespace

std::expected<void, std::string> show_quick_add(shell::App& app) {
  shell::Window* quick_add = app.window(quick_add_label);
  if (!quick_add) return std::unexpected(std::string(quick_add_not_ready));
  auto page = app.state().get<QuickAddPage>();
  // A missing QuickAddPage counts as ready, so the window is presented at once.
  if (page && !page->ready) {
    page->showing_waits = true;
    quick_add->load_page();
    return {};
  }
  return present_quick_add(app, *quick_add);
}

std::expected<void, std::string> quick_add_page_ready(shell::App& app) {
  auto page = app.state().get<QuickAddPage>();
  shell::Window* quick_add = app.window(quick_add_label);
  if (!page || !quick_add) return {};
  page->ready = true;
  // exchange clears the waiting flag in the same step, so a second ready report presents nothing.
  if (!std::exchange(page->showing_waits, false)) return {};
  return present_quick_add(app, *quick_add);
}

void quick_add_page_ended(shell::App& app, shell::Window& quick_add) {
  auto page = app.state().get<QuickAddPage>();
  if (!page) return;
  page->ready = false;
  // Only a window that was visible sets showing_waits, so it reappears once the reloaded page
  // reports ready.
  if (quick_add.is_visible()) {
    quick_add.hide();
    page->showing_waits = true;
  }
}

std::expected<void, std::string> request_app_quit(shell::App& app) {
  shell::Window* main = app.window(main_label);
  // With no main window or a page that does not listen, the program ends here. Otherwise the page
  // gets the event and the program keeps running for now.
  if (!main || !main->listens(events::request_app_quit)) {
    end_program(app);
    return {};
  }
  return app.emit(events::request_app_quit);
}

void end_program(shell::App& app) {
  // The session marker goes only once pinlet.db alone holds everything: a -wal that a start
  // finds without the marker is then never this database's own.
  auto state = app.state().get<storage::StorageState>();
  // With no storage state the close counts as whole, and the marker is removed.
  const bool whole = !state || storage::close_storage(*state);
  if (auto data_dir = app.app_data_dir()) {
    diagnostics::log_event(*data_dir, "app.clean_shutdown", nlohmann::json::object());
    if (whole) end_session(*data_dir);
  }
  remove_main_tray(app);
  // The pause comes after the tray is removed and before the exit.
  std::this_thread::sleep_for(exit_pause);
  app.exit(0);
}

void remove_main_tray(shell::App& app) {
  if (notify_icon::TrayIcon* icon = find_main_tray(app)) notify_icon::set_tray_visible(*icon, false);
  if (auto registry = app.state().get<shell::TrayRegistry>()) registry->remove(main_tray_id);
}

}  // namespace pinlet
