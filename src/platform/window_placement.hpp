#pragma once
// Placing the panel: the collapsed strip at the right edge, docking, the off-screen guard and
// the z-order switch. Every placement keeps the window inactive; each reads fresh data from the
// window system and keeps nothing between calls.

#include <cstdint>

#include "platform/widget_metrics.hpp"
#include "platform/window_system.hpp"

namespace pinlet::platform {

// The outer rectangle of the strip at `right_edge` with the given top and outer height.
PlatformResult<Rect> collapsed_strip_rect(WindowSystem& window, std::int32_t right_edge, double scale,
                                          std::int32_t top, std::int32_t outer_height);

// Places the window on the strip's outer rectangle. Where the window manager keeps windows inside
// the screen, the strip gives up its overhang rather than standing further left.
PlatformResult<void> place_strip_rect(WindowSystem& window, const Rect& strip, double scale, bool topmost, bool show);

// A client area of at most 60 logical px is the collapsed strip.
bool is_collapsed_width(std::int64_t client_width, double scale);

// The strip at the right edge of the nearest work area, current top and height kept; not shown.
PlatformResult<void> snap_to_collapsed_strip(WindowSystem& window, bool topmost);

// A window lying entirely off its nearest monitor (touching counts as off) is docked at the
// right edge of that monitor's work area. Failures are dropped.
void ensure_window_on_screen(WindowSystem& window, bool topmost, bool show);

// Restores a minimised window, shows a hidden one, leaves a visible one alone.
void ensure_window_visible(WindowSystem& window);

// Shows the window when needed, then sets its z-order; returns `topmost`.
PlatformResult<bool> set_window_topmost(WindowSystem& window, bool topmost);

// The window at the right edge of its work area, expanded to `width` x `height` logical px or as
// the strip keeping its top; never activated, shown only with `show`. Returns the metrics after
// the placement.
PlatformResult<WidgetMetrics> dock_window_right(WindowSystem& window, bool topmost, bool expanded, double width,
                                                double height, bool show);

// Collapses an expanded panel near the right edge whose pointer is outside it; whether it did.
PlatformResult<bool> collapse_when_pointer_left(WindowSystem& window, bool topmost);

}  // namespace pinlet::platform
