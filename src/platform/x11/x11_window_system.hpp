#pragma once
// The window-system calls for one GTK window on X11: geometry straight from the X server
// (physical pixels, frame extents from _NET_FRAME_EXTENTS), XRandR monitors, the EWMH work
// area, keep-above for the z-order, and moves that never activate the window. Main thread only.

#include <memory>

#include <gtk/gtk.h>

#include "platform/window_system.hpp"

namespace pinlet::platform {

class X11WindowSystem final : public WindowSystem {
 public:
  // Realises the window when it has no native window yet; fails when GDK does not run on X11.
  static PlatformResult<X11WindowSystem> open(GtkWindow* window);

  PlatformResult<Rect> window_rect() override;
  PlatformResult<Rect> client_rect() override;
  PlatformResult<Point> client_origin() override;
  PlatformResult<Point> cursor() override;
  PlatformResult<MonitorInfo> nearest_monitor() override;
  std::uint32_t dpi() override;

  // Waits, briefly, for the window manager's answer, so that a read right after it sees where
  // the window really is.
  PlatformResult<void> place(const Placement& placement) override;
  PlatformResult<void> set_topmost(bool topmost) override;

  void show() override;  // without taking the keyboard focus
  void hide() override;
  void restore() override;
  bool visible() override;
  bool iconic() override;

  GtkWindow* gtk_window() const { return window_.get(); }

 private:
  explicit X11WindowSystem(GtkWindow* window);
  std::shared_ptr<GtkWindow> window_;  // holds a reference
};

// X carries positions as signed 16-bit and sizes as unsigned 16-bit numbers, and a window is
// at least 1 px wide and high: the outer rectangle saturated into what X can carry.
Rect fit_to_x11_limits(const Rect& outer);

}  // namespace pinlet::platform
