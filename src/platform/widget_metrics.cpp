/*
 * Gathers the panel's geometry from four window-system queries, stopping at the first that fails,
 * and divides physical values by the DPI scale to get logical pixels. serialize_widget_metrics
 * turns that result into the command's JSON.
 */
#include "platform/widget_metrics.hpp"

namespace pinlet::platform {

PlatformResult<WidgetMetrics> compute_widget_metrics(WindowSystem& window) {
  const double s = scale_factor_from_dpi(window.dpi());
  const auto outer = window.window_rect();
  if (!outer) return std::unexpected(outer.error());
  const auto client = window.client_rect();
  if (!client) return std::unexpected(client.error());
  const auto cursor = window.cursor();
  if (!cursor) return std::unexpected(cursor.error());
  const auto monitor = window.nearest_monitor();
  if (!monitor) return std::unexpected(monitor.error());

  const Rect& work = monitor->work;
  // Example: at scale 1.5, an outer left of 2880 reports left 1920 and physicalLeft 2880.
  // cursor_inside tests the outer rectangle inclusively, so a pointer on the column just past its
  // right edge counts as inside.
  return WidgetMetrics{
      .left = outer->left / s,
      .top = outer->top / s,
      .physical_left = outer->left,
      .physical_top = outer->top,
      .width = static_cast<double>(client->width()) / s,
      .height = static_cast<double>(outer->height()) / s,
      .work_left = work.left / s,
      .work_top = work.top / s,
      .work_width = static_cast<double>(work.width()) / s,
      .work_height = static_cast<double>(work.height()) / s,
      .scale_factor = s,
      .cursor_inside = contains_inclusive(*outer, *cursor),
      .near_right_edge = near_right_edge(*outer, work, s),
  };
}

PlatformResult<nlohmann::ordered_json> serialize_widget_metrics(const PlatformResult<WidgetMetrics>& metrics) {
  if (!metrics) return std::unexpected(metrics.error());
  const WidgetMetrics& m = *metrics;
  // ordered_json keeps insertion order, which fixes the key order below.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["left"] = m.left;
  json["top"] = m.top;
  json["physicalLeft"] = m.physical_left;
  json["physicalTop"] = m.physical_top;
  json["width"] = m.width;
  json["height"] = m.height;
  json["workLeft"] = m.work_left;
  json["workTop"] = m.work_top;
  json["workWidth"] = m.work_width;
  json["workHeight"] = m.work_height;
  json["scaleFactor"] = m.scale_factor;
  json["cursorInside"] = m.cursor_inside;
  json["nearRightEdge"] = m.near_right_edge;
  return json;
}

}  // namespace pinlet::platform
