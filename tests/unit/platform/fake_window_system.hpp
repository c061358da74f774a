/*
 * Stands in for the platform WindowSystem in tests. Queries answer from public fields, or all fail
 * together with `failure`'s text. place() records each Placement and sets the new outer rectangle,
 * passing it through `window_manager` when one is set to imitate a window manager that moves or
 * resizes. show, hide, restore and set_topmost log their names in `calls` so tests can check the
 * order. The client rectangle and origin are derived from `outer` minus the frame widths.
 */
#pragma once
// A window system in memory: one window, its frame, one monitor, the cursor, and a window
// manager that may change what a placement asks for.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window_system.hpp"

namespace pinlet::platform {
// GoogleTest finds PrintTo by argument-dependent lookup, so it must be in Rect's namespace for
// failures to print the four edges.
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace pinlet::platform

namespace pinlet::platform::testing {

struct FakeWindowSystem final : WindowSystem {
  // Right and bottom are exclusive edges: this window is 480×680.
  Rect outer{800, 100, 1280, 780};
  std::int32_t frame_left = 0, frame_top = 0, frame_right = 0, frame_bottom = 0;
  Point pointer{0, 0};
  // The second rectangle stops 30 pixels above the first at the bottom.
  MonitorInfo monitor{{0, 0, 1280, 800}, {0, 0, 1280, 770}};
  std::uint32_t dpi_value = 96;
  bool shown = true;
  bool minimised = false;
  bool above = false;
  std::optional<std::string> failure;          // every query fails with this text
  std::function<Rect(Rect)> window_manager;  // what becomes of a requested outer rectangle

  std::vector<Placement> placements;
  std::vector<std::string> calls;  // "show", "hide", "restore", "topmost" in order

  // The left, right and bottom edges share one width; the top takes the title bar's height.
  void set_frame(std::int32_t side, std::int32_t title) {
    frame_left = frame_right = frame_bottom = side;
    frame_top = title;
  }
  Rect client_on_screen() const {
    return {outer.left + frame_left, outer.top + frame_top, outer.right - frame_right, outer.bottom - frame_bottom};
  }

  // Every fallible query goes through here, so setting `failure` makes them all fail with the same
  // text.
  template <class T>
  PlatformResult<T> answer(T value) const {
    if (failure) return std::unexpected(*failure);
    return value;
  }
  PlatformResult<Rect> window_rect() override { return answer(outer); }
  // The client rectangle starts at (0, 0), with the size left after the frame is taken off
  // `outer`.
  PlatformResult<Rect> client_rect() override {
    const Rect client = client_on_screen();
    return answer(Rect{0, 0, client.right - client.left, client.bottom - client.top});
  }
  PlatformResult<Point> client_origin() override { return answer(Point{outer.left + frame_left, outer.top + frame_top}); }
  PlatformResult<Point> cursor() override { return answer(pointer); }
  PlatformResult<MonitorInfo> nearest_monitor() override { return answer(monitor); }
  // DPI cannot fail, so `failure` does not affect it.
  std::uint32_t dpi() override { return dpi_value; }

  // When `failure` is set, nothing is recorded and no state changes. A placement sets `above` from
  // its topmost flag. Its show flag only ever makes the window shown, never hides it.
  PlatformResult<void> place(const Placement& placement) override {
    if (failure) return std::unexpected(*failure);
    placements.push_back(placement);
    outer = window_manager ? window_manager(placement.outer) : placement.outer;
    above = placement.topmost;
    if (placement.show) shown = true;
    return {};
  }
  PlatformResult<void> set_topmost(bool topmost) override {
    if (failure) return std::unexpected(*failure);
    calls.push_back("topmost");
    above = topmost;
    return {};
  }
  void show() override {
    calls.push_back("show");
    shown = true;
  }
  void hide() override {
    calls.push_back("hide");
    shown = false;
  }
  // Restoring both clears the minimised state and makes the window shown.
  void restore() override {
    calls.push_back("restore");
    minimised = false;
    shown = true;
  }
  bool visible() override { return shown; }
  bool iconic() override { return minimised; }
};

}  // namespace pinlet::platform::testing
