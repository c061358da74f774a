#pragma once
// The program's reactions to what reaches it from outside the page: the tray icon and its
// menu, the global shortcuts, a second start, window close requests and the loop's end.

#include <string_view>

#include "lib/startup_options.hpp"
#include "shell/app.hpp"
#include "notify_icon/tray_event.hpp"

namespace pinlet {

namespace tray_menu {
inline constexpr std::string_view quick_add = "quick-add";
inline constexpr std::string_view show = "show";
inline constexpr std::string_view quit = "quit";
}  // namespace tray_menu

void on_tray_menu_event(shell::App& app, std::string_view item_id);
void on_notify_icon_event(shell::App& app, const notify_icon::TrayIconEvent& event);
void on_global_shortcut(const StartupShortcuts& shortcuts, shell::App& app, const shell::Shortcut& shortcut,
                        shell::ShortcutState state);
void on_second_instance(shell::App& app);
void on_window_event(shell::App& app, shell::WindowEvent& event);
void on_run_event(shell::App& app, shell::RunEvent event);

// SIGTERM, SIGINT, SIGHUP and SIGQUIT (logging out, Ctrl+C, a closed terminal) take the road of
// the tray's "退出", so the page saves before the program ends.
void on_quit_signal(shell::App& app);

// The X server going away (the session ending without a signal) ends the process inside Xlib,
// with no way back to the loop: the storage is closed there, as at every other end.
void close_storage_when_display_is_lost(shell::App& app);

}  // namespace pinlet
