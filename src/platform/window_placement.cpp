/*
 * Moves the panel between its expanded size and the collapsed strip at the work area's right edge.
 * Each entry point reads current window, client and monitor data and derives a physical target
 * rectangle through the geometry helpers. Strip targets pass through place_strip_rect, which
 * corrects for a window manager that pushes the strip back on screen.
 */
#include "platform/window_placement.hpp"

#include <algorithm>

namespace pinlet::platform {

namespace {

// Outer x and outer width that make the window the strip whose visible client part ends at
// `right_edge`; the client area reaches the overhang beyond it.
struct StripGeometry {
  std::int32_t x = 0;
  std::int32_t outer_width = 0;
};

PlatformResult<StripGeometry> collapsed_strip_geometry(WindowSystem& window, std::int32_t right_edge, double scale) {
  const auto outer = window.window_rect();
  if (!outer) return std::unexpected(outer.error());
  const auto client = window.client_rect();
  if (!client) return std::unexpected(client.error());
  const auto origin = window.client_origin();
  if (!origin) return std::unexpected(origin.error());

  // The outer width less the client width, that is both side borders together, never negative.
  const std::int64_t frame = std::max<std::int64_t>(0, outer->width() - client->width());
  const std::int64_t strip = strip_width(scale);
  const std::int64_t overhang = strip_overhang(scale);
  const std::int64_t client_offset = std::int64_t{origin->x} - outer->left;
  // client_offset is the left border, so the client area starts at right_edge - strip and runs
  // overhang px past right_edge. Example at scale 1: right_edge 1920, left border 5 and frame 10
  // give x 1859 and outer width 68, so the client spans 1864 to 1922.
  return StripGeometry{.x = saturate_i32(right_edge - strip - client_offset),
                       .outer_width = saturate_i32(strip + overhang + frame)};
}

}  // namespace

PlatformResult<Rect> collapsed_strip_rect(WindowSystem& window, std::int32_t right_edge, double scale,
                                          std::int32_t top, std::int32_t outer_height) {
  const auto strip = collapsed_strip_geometry(window, right_edge, scale);
  if (!strip) return std::unexpected(strip.error());
  return Rect{strip->x, top, saturate_i32(std::int64_t{strip->x} + strip->outer_width),
              saturate_i32(std::int64_t{top} + outer_height)};
}

// A window manager that keeps windows inside the screen moves the strip left by its overhang;
// the strip then gives up the overhang instead, so that its visible part keeps its place.
PlatformResult<void> place_strip_rect(WindowSystem& window, const Rect& strip, double scale, bool topmost,
                                      bool show) {
  if (auto placed = window.place({.outer = strip, .topmost = topmost, .show = show}); !placed) return placed;
  const auto answered = window.window_rect();
  // A failed re-read leaves the first placement standing and reports success.
  if (!answered) return {};
  const std::int64_t shift = std::int64_t{strip.left} - answered->left;
  // Trims only when the window was moved left by 1 to overhang px and kept its requested width; a
  // larger shift, a move right or a resize is left as the window manager placed it.
  if (shift <= 0 || shift > strip_overhang(scale) || answered->width() != strip.width()) return {};
  const Rect trimmed{strip.left, answered->top, saturate_i32(std::int64_t{strip.right} - shift), answered->bottom};
  return window.place({.outer = trimmed, .topmost = topmost, .show = show});
}

namespace {

PlatformResult<void> place_on_strip(WindowSystem& window, std::int32_t right_edge, double scale, std::int32_t top,
                                    std::int32_t outer_height, bool topmost, bool show) {
  const auto target = collapsed_strip_rect(window, right_edge, scale, top, outer_height);
  if (!target) return std::unexpected(target.error());
  return place_strip_rect(window, *target, scale, topmost, show);
}

}  // namespace

bool is_collapsed_width(std::int64_t client_width, double scale) {
  // Example at scale 1.5: a client width of 90 gives 60 and is the strip; 91 gives about 60.7 and
  // is not.
  return static_cast<double>(client_width) / scale <= collapsed_width_limit_logical;
}

PlatformResult<void> snap_to_collapsed_strip(WindowSystem& window, bool topmost) {
  const auto outer = window.window_rect();
  if (!outer) return std::unexpected(outer.error());
  const auto monitor = window.nearest_monitor();
  if (!monitor) return std::unexpected(monitor.error());
  const double s = scale_factor_from_dpi(window.dpi());
  // Top and height come from the current outer rectangle; show is false, so a hidden window stays
  // hidden.
  return place_on_strip(window, monitor->work.right, s, outer->top, saturate_i32(outer->height()), topmost, false);
}

void ensure_window_on_screen(WindowSystem& window, bool topmost, bool show) {
  const auto outer = window.window_rect();
  if (!outer) return;
  const auto monitor = window.nearest_monitor();
  // Compares with the whole monitor, not its work area, so a window lying only under a panel or
  // dock is left where it is; read failures also return without change.
  if (!monitor || overlaps(*outer, monitor->monitor)) return;
  const Rect& work = monitor->work;
  const Rect target = dock_rect_right(work, outer->top, std::min(outer->width(), work.width()),
                                      std::min(outer->height(), work.height()));
  (void)window.place({.outer = target, .topmost = topmost, .show = show});
}

void ensure_window_visible(WindowSystem& window) {
  if (window.iconic()) {
    window.restore();
  } else if (!window.visible()) {
    window.show();
  }
}

PlatformResult<bool> set_window_topmost(WindowSystem& window, bool topmost) {
  // Visibility is ensured before the z-order changes, so a hidden or minimised panel comes back as
  // a side effect.
  ensure_window_visible(window);
  if (auto layered = window.set_topmost(topmost); !layered) return std::unexpected(layered.error());
  return topmost;
}

PlatformResult<WidgetMetrics> dock_window_right(WindowSystem& window, bool topmost, bool expanded, double width,
                                                double height, bool show) {
  const auto outer = window.window_rect();
  if (!outer) return std::unexpected(outer.error());
  const auto monitor = window.nearest_monitor();
  if (!monitor) return std::unexpected(monitor.error());
  const double s = scale_factor_from_dpi(window.dpi());
  const Rect& work = monitor->work;
  // Example: height 680 at scale 1.5 is 1020 px, and a 900 px work area cuts it to 900.
  // dock_rect_right clamps the width later.
  const std::int32_t h = clamp_i32(round_to_physical(height * s), 1, saturate_i32(work.height()));

  if (expanded) {
    const Rect target = dock_rect_right(work, outer->top, round_to_physical(width * s), h);
    if (auto placed = window.place({.outer = target, .topmost = topmost, .show = show}); !placed) {
      return std::unexpected(placed.error());
    }
  } else {
    const std::int32_t top = clamp_dock_top(outer->top, work.top, work.bottom, h);
    if (auto placed = place_on_strip(window, work.right, s, top, h, topmost, show); !placed) {
      return std::unexpected(placed.error());
    }
  }
  return compute_widget_metrics(window);
}

PlatformResult<bool> collapse_when_pointer_left(WindowSystem& window, bool topmost) {
  const auto metrics = compute_widget_metrics(window);
  if (!metrics) return std::unexpected(metrics.error());
  // Returns false without placing when the panel is already strip-wide, is away from the right
  // edge, or has the pointer inside.
  if (metrics->width <= collapsed_width_limit_logical || !metrics->near_right_edge || metrics->cursor_inside) {
    return false;
  }
  const double s = metrics->scale_factor;
  // Physical edges are rebuilt as round(logical x scale); for example, work left 0 and width 1280
  // at scale 1.5 give right edge 1920.
  const std::int32_t right_edge = round_to_physical((metrics->work_left + metrics->work_width) * s);
  const auto placed = place_on_strip(window, right_edge, s, round_to_physical(metrics->top * s),
                                     round_to_physical(metrics->height * s), topmost, true);
  if (!placed) return std::unexpected(placed.error());
  return true;
}

}  // namespace pinlet::platform
