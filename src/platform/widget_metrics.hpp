#pragma once
// The panel's geometry as the page receives it: logical pixels (physical / scale) except the
// two physical positions.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/window_system.hpp"

namespace pinlet::platform {

struct WidgetMetrics {
  double left = 0;  // window rectangle
  double top = 0;
  std::int32_t physical_left = 0;
  std::int32_t physical_top = 0;
  double width = 0;   // client width
  double height = 0;  // outer height
  double work_left = 0;
  double work_top = 0;
  double work_width = 0;
  double work_height = 0;
  double scale_factor = 1;
  bool cursor_inside = false;
  bool near_right_edge = false;
};

// Reads fresh window, client, cursor and monitor data; the first failure is returned.
PlatformResult<WidgetMetrics> compute_widget_metrics(WindowSystem& window);

// The command result: the 13 keys in their fixed order; an error text passes through.
PlatformResult<nlohmann::ordered_json> serialize_widget_metrics(const PlatformResult<WidgetMetrics>& metrics);

}  // namespace pinlet::platform
