#pragma once
// Physical-pixel geometry of the panel: the scale rules, the clamps and the rectangles of a
// window docked at the right edge. Pure functions; no window-system calls.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pinlet::platform {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  // 64-bit so that no pair of 32-bit edges can overflow.
  std::int64_t width() const { return std::int64_t{right} - left; }
  std::int64_t height() const { return std::int64_t{bottom} - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The monitor nearest to a window and its work area (the monitor less panels and docks).
struct MonitorInfo {
  Rect monitor;
  Rect work;
};

inline constexpr std::uint32_t base_dpi = 96;
inline constexpr double near_edge_band_logical = 80.0;
inline constexpr double strip_width_logical = 56.0;
inline constexpr double strip_overhang_logical = 2.0;
// A client area this narrow (logical px) or narrower is the collapsed strip.
inline constexpr double collapsed_width_limit_logical = 60.0;

// A DPI of 96 or less (a failed query gives 0) counts as 96.
double scale_factor_from_dpi(std::uint32_t dpi);

// To a signed 32-bit integer with saturation; NaN gives 0.
std::int32_t saturate_i32(double value);
std::int32_t saturate_i32(std::int64_t value);
// Halves away from zero (66.5 gives 67), then saturated.
std::int32_t round_to_physical(double value);
// Upwards, then saturated.
std::int32_t ceil_to_physical(double value);

std::int32_t near_edge_band(double scale);  // round(80 x s)
std::int32_t strip_width(double scale);     // round(56 x s)
std::int32_t strip_overhang(double scale);  // ceil(2 x s)

// Callers pass min <= max.
std::int32_t clamp_i32(std::int64_t value, std::int32_t min, std::int32_t max);
// Into [work top, max(work top, work bottom - height)]: a window taller than the work area
// gets the work top.
std::int32_t clamp_dock_top(std::int32_t top, std::int32_t work_top, std::int32_t work_bottom, std::int64_t height);
// The window docked at the work area's right edge, its size clamped into [1, work size].
Rect dock_rect_right(const Rect& work, std::int32_t top, std::int64_t width, std::int64_t height);

// Strict on every side: rectangles that only touch do not overlap.
bool overlaps(const Rect& a, const Rect& b);
// Inclusive on every side: the column x = right and the row y = bottom count as inside.
bool contains_inclusive(const Rect& rect, Point point);
// The window's right edge within the near-edge band of the work area's right edge, either side.
bool near_right_edge(const Rect& window, const Rect& work, double scale);

// The common part; an empty rectangle (left == right or top == bottom) when they do not overlap.
Rect intersection(const Rect& a, const Rect& b);
// Index of the monitor nearest to the window: the largest overlap, else the smallest gap;
// the first on a tie. Callers pass at least one monitor.
std::size_t nearest_monitor_index(const std::vector<Rect>& monitors, const Rect& window);

// A monitor that reports an empty work area is used whole, so the clamps keep min <= max.
MonitorInfo usable_monitor(MonitorInfo info);

}  // namespace pinlet::platform
