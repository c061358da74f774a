/*
 * Pure geometry helpers: doubles to saturated 32-bit pixels, clamps that keep a docked window
 * inside its work area, rectangle tests and the nearest-monitor choice. Edge arithmetic widens to
 * 64 bits before subtracting, so no pair of 32-bit edges overflows.
 */
#include "platform/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pinlet::platform {

namespace {
constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
}  // namespace

double scale_factor_from_dpi(std::uint32_t dpi) {
  // Example: 144 dpi gives 1.5, while 0 or 72 give 1.0, so the scale is never zero.
  return static_cast<double>(std::max(dpi, base_dpi)) / static_cast<double>(base_dpi);
}

std::int32_t saturate_i32(double value) {
  // The range checks come before the cast because converting an out-of-range double to an integer
  // is undefined; the cast truncates toward zero (2.9 gives 2), so callers round first.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(i32_min)) return i32_min;
  if (value >= static_cast<double>(i32_max)) return i32_max;
  return static_cast<std::int32_t>(value);
}

std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, i32_min, i32_max));
}

std::int32_t round_to_physical(double value) { return saturate_i32(std::round(value)); }

std::int32_t ceil_to_physical(double value) { return saturate_i32(std::ceil(value)); }

// At scale 1.25: band round(100) = 100, strip round(70) = 70, overhang ceil(2.5) = 3.
std::int32_t near_edge_band(double scale) { return round_to_physical(near_edge_band_logical * scale); }
std::int32_t strip_width(double scale) { return round_to_physical(strip_width_logical * scale); }
std::int32_t strip_overhang(double scale) { return ceil_to_physical(strip_overhang_logical * scale); }

std::int32_t clamp_i32(std::int64_t value, std::int32_t min, std::int32_t max) {
  if (value < min) return min;
  if (value > max) return max;
  return static_cast<std::int32_t>(value);
}

std::int32_t clamp_dock_top(std::int32_t top, std::int32_t work_top, std::int32_t work_bottom, std::int64_t height) {
  // Example: work 0..1000, height 300, top 900 gives 700; height 1200 makes the bound max(0, -200)
  // = 0, so the top is 0.
  const std::int64_t lowest = std::max<std::int64_t>(work_top, std::int64_t{work_bottom} - height);
  return clamp_i32(top, work_top, static_cast<std::int32_t>(lowest));
}

Rect dock_rect_right(const Rect& work, std::int32_t top, std::int64_t width, std::int64_t height) {
  const std::int32_t w = clamp_i32(width, 1, saturate_i32(work.width()));
  const std::int32_t h = clamp_i32(height, 1, saturate_i32(work.height()));
  // The height is clamped first, so the top clamp uses the final height and y + h stays within
  // work.bottom. clamp_i32 needs a work area at least 1 px wide and tall, which usable_monitor
  // provides.
  const std::int32_t y = clamp_dock_top(top, work.top, work.bottom, h);
  return {work.right - w, y, work.right, y + h};
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

bool contains_inclusive(const Rect& rect, Point point) {
  return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y && point.y <= rect.bottom;
}

bool near_right_edge(const Rect& window, const Rect& work, double scale) {
  const std::int64_t distance = std::int64_t{work.right} - window.right;
  return (distance < 0 ? -distance : distance) <= near_edge_band(scale);
}

Rect intersection(const Rect& a, const Rect& b) {
  const Rect common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
  // Collapsing to zero size keeps width() * height() at 0; with both extents negative the raw
  // product would be positive.
  if (common.width() <= 0 || common.height() <= 0) return {common.left, common.top, common.left, common.top};
  return common;
}

namespace {
std::int64_t gap(std::int32_t low_a, std::int32_t high_a, std::int32_t low_b, std::int32_t high_b) {
  // 0 when the ranges overlap or touch, else the distance between them.
  return std::max<std::int64_t>({0, std::int64_t{low_b} - high_a, std::int64_t{low_a} - high_b});
}
}  // namespace

std::size_t nearest_monitor_index(const std::vector<Rect>& monitors, const Rect& window) {
  std::size_t best = 0;
  std::int64_t best_area = -1;
  double best_gap = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect common = intersection(monitors[i], window);
    const std::int64_t area = common.width() * common.height();
    const std::int64_t dx = gap(window.left, window.right, monitors[i].left, monitors[i].right);
    const std::int64_t dy = gap(window.top, window.bottom, monitors[i].top, monitors[i].bottom);
    const double distance = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    // best_area starts at -1, so the first monitor is always taken. Only a strictly larger overlap
    // replaces it, so ties keep the earlier index, and the gap decides only among monitors with no
    // overlap.
    if (area > best_area || (area == 0 && best_area == 0 && distance < best_gap)) {
      best = i;
      best_area = area;
      best_gap = distance;
    }
  }
  return best;
}

MonitorInfo usable_monitor(MonitorInfo info) {
  if (info.work.width() < 1 || info.work.height() < 1) info.work = info.monitor;
  return info;
}

}  // namespace pinlet::platform
