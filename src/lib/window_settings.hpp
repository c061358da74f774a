#pragma once
// The panel's stored geometry and dock state, read once at start from the snapshot's settings.
// A key that is absent or of another JSON type counts as absent.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace pinlet {

inline constexpr double min_expanded_width = 360;
inline constexpr double min_expanded_height = 300;
inline constexpr double default_expanded_width = 480;
inline constexpr double default_expanded_height = 680;
inline constexpr double collapsed_strip_width = 56;

// X carries positions as signed 16-bit numbers and sizes up to 32767: stored values beyond that
// are saturated here, so that nothing wraps on the way to the window.
inline constexpr double max_window_extent = 32767;
inline constexpr double min_window_coordinate = -32768;

struct StoredPosition {
  double x = 0;
  double y = 0;
  bool operator==(const StoredPosition&) const = default;
};

struct WindowSettings {
  bool startHidden = false;
  bool autoCollapse = true;
  bool topmost = true;
  double expandedWidth = default_expanded_width;
  double expandedHeight = default_expanded_height;
  bool startCollapsed = false;
  std::optional<StoredPosition> logicalPosition;
  std::optional<StoredPosition> physicalPosition;  // whole pixels
  bool operator==(const WindowSettings&) const = default;
};

WindowSettings read_window_settings(const nlohmann::json& settings, bool launched_by_autostart);

}  // namespace pinlet
