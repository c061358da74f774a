/*
 * Turns the stored settings JSON into a WindowSettings. Small lookups find a member, accept it
 * only when it has the expected JSON type, and clamp numbers into the range X can carry. A
 * settings value that is not an object makes every key absent, so the result is all defaults.
 */
#include "lib/window_settings.hpp"

#include <algorithm>
#include <limits>

namespace pinlet {

namespace {

// Null for a non-object settings value or a missing key; the pointer refers into `settings` and is
// valid only as long as it is.
const nlohmann::json* member(const nlohmann::json& settings, const char* key) {
  if (!settings.is_object()) return nullptr;
  auto found = settings.find(key);
  return found == settings.end() ? nullptr : &*found;
}

bool is_true(const nlohmann::json& settings, const char* key) {
  const auto* value = member(settings, key);
  return value && value->is_boolean() && value->get<bool>();
}

// True only for an explicit false: an absent or non-boolean key gives false here as well as in
// is_true.
bool is_false(const nlohmann::json& settings, const char* key) {
  const auto* value = member(settings, key);
  return value && value->is_boolean() && !value->get<bool>();
}

bool boolean_or(const nlohmann::json& settings, const char* key, bool fallback) {
  const auto* value = member(settings, key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// The first key when present, else the second; a number is raised to `minimum`, anything else
// gives the default (the second key is not consulted when the first exists).
double extent(const nlohmann::json& settings, const char* key, const char* fallback_key, double minimum,
              double fallback) {
  const auto* value = member(settings, key);
  if (!value) value = member(settings, fallback_key);
  if (!value || !value->is_number()) return fallback;
  // Example: expandedWidth 200 gives 360 and 50000 gives 32767; a string under expandedWidth gives
  // 480 even when width holds a number.
  return std::clamp(value->get<double>(), minimum, max_window_extent);
}

std::optional<double> coordinate(const nlohmann::json& settings, const char* key) {
  const auto* value = member(settings, key);
  if (!value || !value->is_number()) return std::nullopt;
  return std::clamp(value->get<double>(), min_window_coordinate, max_window_extent);
}

std::optional<double> physical_coordinate(const nlohmann::json& settings, const char* key) {
  const auto* value = member(settings, key);
  // Only JSON integers count, so 12.5 is absent. Unsigned values are range-checked before
  // get<std::int64_t> is reached. Values outside int32 are absent rather than clamped: 40000 gives
  // 32767, but 3000000000 gives nothing.
  if (!value || !value->is_number_integer()) return std::nullopt;
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) return std::nullopt;
  } else if (auto number = value->get<std::int64_t>(); number < low || number > high) {
    return std::nullopt;
  }
  return std::clamp(value->get<double>(), min_window_coordinate, max_window_extent);
}

std::optional<StoredPosition> position(std::optional<double> x, std::optional<double> y) {
  // Both coordinates are needed; a lone left or top gives no position.
  if (!x || !y) return std::nullopt;
  return StoredPosition{*x, *y};
}

}  // namespace

WindowSettings read_window_settings(const nlohmann::json& settings, bool launched_by_autostart) {
  // Side docking collapses only when isSideDockExpanded is an explicit false; absent, it leaves
  // the panel expanded.
  return WindowSettings{
      .startHidden = launched_by_autostart && is_true(settings, "startHiddenToTray"),
      .autoCollapse = boolean_or(settings, "isAutoSideCollapseEnabled", true),
      .topmost = boolean_or(settings, "alwaysOnTop", true),
      .expandedWidth = extent(settings, "expandedWidth", "width", min_expanded_width, default_expanded_width),
      .expandedHeight = extent(settings, "expandedHeight", "height", min_expanded_height, default_expanded_height),
      .startCollapsed = is_true(settings, "isCollapsed") ||
                        (is_true(settings, "isSideDocked") && is_false(settings, "isSideDockExpanded")),
      .logicalPosition = position(coordinate(settings, "left"), coordinate(settings, "top")),
      .physicalPosition =
          position(physical_coordinate(settings, "physicalLeft"), physical_coordinate(settings, "physicalTop")),
  };
}

}  // namespace pinlet
