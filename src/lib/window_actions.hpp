#pragma once
// What the tray, the shortcuts, a second start, the window events and the window commands do to
// the two windows: show the panel, show the quick-add window, ask the page to quit, and take away
// the tray icon. Main thread only.

#include <expected>
#include <string>
#include <string_view>

#include "platform/x11/x11_window_system.hpp"
#include "shell/app.hpp"

namespace pinlet {

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view quick_add_label = "quick-add";
inline constexpr std::string_view main_tray_id = "pinlet-tray";

namespace events {
inline constexpr std::string_view request_app_quit = "request-app-quit";
inline constexpr std::string_view quick_add_reset = "quick-add-reset";
inline constexpr std::string_view focus_draft = "focus-draft";
inline constexpr std::string_view native_window_collapsed = "native-window-collapsed";
// The wall clock moved against the time that passed: a resume, or a set clock.
inline constexpr std::string_view clock_changed = "clock-changed";
}  // namespace events

inline constexpr std::string_view main_window_missing = "主窗口不存在";
inline constexpr std::string_view quick_add_not_ready = "快速添加窗口尚未就绪，请稍后重试";

// The window-system calls for a shell window.
platform::PlatformResult<platform::X11WindowSystem> native_window(shell::Window& window);

// The user asked for the panel (the tray icon, its menu, the shortcut, a second start): shown,
// expanded and focused with its composer ready, wherever the pointer is. The watcher leaves it
// open until the page, told by "focus-draft", takes the pause over: until the pointer has been
// over the panel and left it, or the panel lost the focus.
void open_main_window(shell::App& app);

// The window watcher looks at the panel again: a policy flag it decides on has changed.
void window_policy_changed(shell::App& app);

// Show, un-minimise, make visible and focus the panel; the first failure stops it.
std::expected<void, std::string> focus_main_window(shell::App& app);

// Whether the quick-add page has said it is ready, and whether a showing waits for that. A window
// shown and focused before its page has mounted takes keys that reach no input.
struct QuickAddPage {
  bool ready = false;
  bool showing_waits = false;
};

// Starts loading the quick-add page unless it has been; it waits for the panel's start-up.
void load_quick_add_page(shell::App& app);

// Centres, shows and focuses the quick-add window, then tells every page to reset its form. Before
// its page is ready it only starts loading it, and the window shows once the page is ready.
std::expected<void, std::string> show_quick_add(shell::App& app);

// The quick-add page is ready: a showing asked for before goes ahead now.
std::expected<void, std::string> quick_add_page_ready(shell::App& app);

// The quick-add page's web process ended: the page that loads next says anew when it is ready.
// A window showing meanwhile would draw nothing and swallow keys, so it hides until then.
void quick_add_page_ended(shell::App& app, shell::Window& quick_add);

// Every quit goes through the main page, which saves first and then calls exit_app. A main page
// that does not listen for the request holds nothing of the user's to save (it has not started
// yet, or the shell stopped loading it after its crashes): the program ends at once, its storage
// closed once a save in progress is done.
std::expected<void, std::string> request_app_quit(shell::App& app);

// The end of every quit: logs the clean shutdown, removes the session marker and the tray icon
// and ends the main loop with code 0.
void end_program(shell::App& app);

// Hides the program's tray icon and takes it out of the tray; nothing when there is none.
void remove_main_tray(shell::App& app);

}  // namespace pinlet
