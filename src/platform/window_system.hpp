#pragma once
// The window-system calls on one window that the panel's geometry needs. The X11 implementation
// lives in platform/x11; the unit tests use a fake.

#include <cstdint>
#include <expected>
#include <string>

#include "platform/geometry.hpp"

namespace pinlet::platform {

// Failures carry the window system's own error text.
template <class T>
using PlatformResult = std::expected<T, std::string>;

// A move and resize of the outer window rectangle (frame included), with the z-order of
// `topmost`. It never activates the window; `show` also shows it, still without activation.
struct Placement {
  Rect outer;
  bool topmost = true;
  bool show = false;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual PlatformResult<Rect> window_rect() = 0;    // outer bounds, frame included
  virtual PlatformResult<Rect> client_rect() = 0;    // left and top are 0
  virtual PlatformResult<Point> client_origin() = 0;  // the client area's (0, 0) on screen
  virtual PlatformResult<Point> cursor() = 0;
  virtual PlatformResult<MonitorInfo> nearest_monitor() = 0;
  virtual std::uint32_t dpi() = 0;  // 0 when unknown

  virtual PlatformResult<void> place(const Placement& placement) = 0;
  virtual PlatformResult<void> set_topmost(bool topmost) = 0;  // z-order only

  // Plain show, hide and un-minimise; their outcome is not reported.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void restore() = 0;
  virtual bool visible() = 0;  // shown, minimised or not
  virtual bool iconic() = 0;

 protected:
  WindowSystem() = default;
  WindowSystem(const WindowSystem&) = default;
  WindowSystem& operator=(const WindowSystem&) = default;
};

}  // namespace pinlet::platform
