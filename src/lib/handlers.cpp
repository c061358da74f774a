/*
 * Turns events from outside the page into window actions. Tray menu items, a left-button release
 * on the tray icon and the two global shortcuts open the main window, show quick-add or ask to
 * quit, and a second start shows the main window. A close request on the main window becomes a
 * quit request, and one on quick-add becomes a hide. A crashed page is logged and reported. The
 * storage is closed when the loop exits and, through an Xlib I/O error handler, when the display
 * connection is lost.
 */
#include "lib/handlers.hpp"

#include <X11/Xlib.h>

#include <string>

#include "diagnostics/event_log.hpp"
#include "lib/window_actions.hpp"
#include "storage/storage_state.hpp"

namespace pinlet {

namespace {

// The storage is looked up in managed state at call time, so this does nothing when setup never
// managed one.
void close_app_storage(shell::App& app) {
  if (auto state = app.state().get<storage::StorageState>()) storage::close_storage(*state);
}

}  // namespace

void on_tray_menu_event(shell::App& app, std::string_view item_id) {
  if (item_id == tray_menu::quick_add) {
    static_cast<void>(show_quick_add(app));
  } else if (item_id == tray_menu::show) {
    open_main_window(app);
  } else if (item_id == tray_menu::quit) {
    static_cast<void>(request_app_quit(app));
  }
}

void on_notify_icon_event(shell::App& app, const notify_icon::TrayIconEvent& event) {
  // Presses, other buttons and non-click tray events fall through and do nothing.
  const auto* click = std::get_if<notify_icon::Click>(&event);
  if (click && click->button == notify_icon::MouseButton::Left &&
      click->button_state == notify_icon::MouseButtonState::Up) {
    open_main_window(app);
  }
}

void on_global_shortcut(const StartupShortcuts& shortcuts, shell::App& app, const shell::Shortcut& shortcut,
                        shell::ShortcutState state) {
  // Only the press acts, and a shortcut matching neither configured one is ignored.
  if (state != shell::ShortcutState::Pressed) return;
  if (shortcut == shortcuts.showMainShortcut) {
    open_main_window(app);
  } else if (shortcut == shortcuts.quickAddShortcut) {
    static_cast<void>(show_quick_add(app));
  }
}

void on_second_instance(shell::App& app) { open_main_window(app); }

namespace {

// What the user is told once a window's page stopped being loaded again.
std::string page_stopped_message(std::string_view label) {
  if (label == quick_add_label) return "快速添加窗口多次意外退出，已停止重新加载。请重新启动待办后再使用。";
  return "待办的页面多次意外退出，已停止重新加载。已保存的数据不受影响，请从托盘菜单退出后重新启动待办。";
}

void on_page_crashed(shell::App& app, shell::Window& window, const shell::PageCrash& crash) {
  if (auto data_dir = app.app_data_dir()) {
    diagnostics::log_event(*data_dir, "app.page_crashed",
                           {{"window", window.label()}, {"reason", crash.reason}, {"reloading", crash.reloading}});
  }
  // A crash of the quick-add page marks it not ready and hides a shown window, so the next show
  // waits for the reload.
  if (window.label() == quick_add_label) quick_add_page_ended(app, window);
  if (!crash.reloading) shell::show_message(window, page_stopped_message(window.label()));
}

}  // namespace

void on_window_event(shell::App& app, shell::WindowEvent& event) {
  if (event.kind == shell::WindowEventKind::PageCrashed && event.window) {
    return on_page_crashed(app, *event.window, event.crash);
  }
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  if (event.label == main_label) {
    // Keeping the main window open lets the page save through request_app_quit, which ends the
    // program itself when the page does not listen.
    event.prevent_close = true;
    static_cast<void>(request_app_quit(app));
  } else if (event.label == quick_add_label && event.window) {
    event.prevent_close = true;
    event.window->hide();
  }
}

void on_run_event(shell::App& app, shell::RunEvent event) {
  if (event != shell::RunEvent::Exit) return;
  remove_main_tray(app);
  close_app_storage(app);
}

void on_quit_signal(shell::App& app) { static_cast<void>(request_app_quit(app)); }

void close_storage_when_display_is_lost(shell::App& app) {
  // Xlib's handler has no user data and must not return: the one running app and the handler
  // before ours (GDK's, which ends the process) are kept for it.
  static shell::App* running = nullptr;
  static XIOErrorHandler ends_process = nullptr;
  running = &app;
  // The previous handler is saved as ours is installed, and calling it after the storage is closed
  // is what ends the process.
  ends_process = XSetIOErrorHandler([](Display* display) -> int {
    close_app_storage(*running);
    return ends_process(display);
  });
}

}  // namespace pinlet
