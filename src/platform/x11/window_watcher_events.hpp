#pragma once
// The window watcher on X11, driven by the X server's news instead of a clock: the pointer
// crossing the panel's edge, the panel mapped, moved or resized, the work area or the monitors
// changed, or the window policy changed. While nothing changes it makes no X request at all.
// Main thread only, as GTK and Xlib are.

#include <functional>
#include <memory>

#include "platform/window_policy.hpp"
#include "platform/x11/x11_window_system.hpp"

namespace pinlet::platform {

class WindowWatcher;

// Starts watching the main window; it watches for as long as the result lives. `emit_collapsed`
// runs after a look that collapsed the panel (the caller emits "native-window-collapsed" to the
// main window there).
std::shared_ptr<WindowWatcher> run_window_watcher(std::shared_ptr<const WindowPolicyFlags> flags,
                                                  X11WindowSystem main_window, std::function<void()> emit_collapsed);

class WindowWatcher {
 public:
  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;
  ~WindowWatcher();

  // Something the watcher decides on may have changed: it looks at the window shortly, once for
  // a whole burst of news.
  void look_soon();

 private:
  friend std::shared_ptr<WindowWatcher> run_window_watcher(std::shared_ptr<const WindowPolicyFlags> flags,
                                                  X11WindowSystem main_window, std::function<void()> emit_collapsed);
  struct Hooks;
  WindowWatcher(std::shared_ptr<const WindowPolicyFlags> flags, X11WindowSystem main_window,
                std::function<void()> emit_collapsed);
  void look();

  std::shared_ptr<const WindowPolicyFlags> flags_;
  X11WindowSystem window_;
  std::function<void()> emit_collapsed_;
  std::unique_ptr<Hooks> hooks_;
};

}  // namespace pinlet::platform
