#pragma once
// The window watcher's thread. GTK and Xlib belong to the main thread, so the thread only
// keeps time: every 250 ms it hands one tick to the main loop, where the window calls run.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/window_policy.hpp"
#include "platform/x11/x11_window_system.hpp"

namespace pinlet::platform {

inline constexpr auto watcher_tick_interval = std::chrono::milliseconds(250);

// The thread's body; never returns. `emit_collapsed` runs on the main thread after a tick that
// collapsed the panel (the caller emits "native-window-collapsed" to the main window there).
[[noreturn]] void run_window_watcher(std::shared_ptr<const WindowPolicyFlags> flags, X11WindowSystem main_window,
                                     std::function<void()> emit_collapsed);

}  // namespace pinlet::platform
