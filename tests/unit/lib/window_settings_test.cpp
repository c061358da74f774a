/*
 * Tests read_window_settings, which turns the stored JSON into a WindowSettings. Missing or
 * wrongly typed values take their defaults, sizes are raised to minimums and capped at
 * max_window_extent, and positions are used only when both coordinates are valid. It also tests
 * legacy_data_candidates, which lists where an earlier install kept its data. with() builds the
 * expected value by changing only the fields a case is about.
 */
#include "lib/window_settings.hpp"

#include <gtest/gtest.h>

#include "lib/setup.hpp"

namespace pinlet {
namespace {

using nlohmann::json;

// Starts from default settings so each expected value lists only what differs.
WindowSettings with(auto change) {
  WindowSettings settings;
  change(settings);
  return settings;
}

TEST(WindowSettings, ReadsStoredValuesWithTheirDefaults) {
  struct Case {
    const char* name;
    json settings;
    bool autostart;
    WindowSettings expected;
  };
  // Sizes below 360×300 are raised to those minimums, and "height" feeds expandedHeight. A
  // physical position must be two integers that fit a signed 32-bit value, or the logical position
  // alone is used. Positions are clamped to −32768…32767.
  const Case cases[] = {
      {"nothing stored", json(nullptr), false, {}},
      {"wrong types take defaults", {{"alwaysOnTop", 1}, {"isAutoSideCollapseEnabled", "no"}, {"isCollapsed", 1}},
       false, {}},
      {"switches", {{"alwaysOnTop", false}, {"isAutoSideCollapseEnabled", false}}, false,
       with([](auto& s) { s.topmost = false, s.autoCollapse = false; })},
      {"hidden only when started by autostart", {{"startHiddenToTray", true}}, false, {}},
      {"hidden by autostart", {{"startHiddenToTray", true}}, true, with([](auto& s) { s.startHidden = true; })},
      {"small sizes are raised", {{"expandedWidth", 200}, {"height", 100}}, false,
       with([](auto& s) { s.expandedWidth = 360, s.expandedHeight = 300; })},
      {"expandedWidth text: 480, width not consulted", {{"expandedWidth", "wide"}, {"width", 500}}, false, {}},
      {"width when expandedWidth is absent", {{"width", 500.5}}, false, with([](auto& s) { s.expandedWidth = 500.5; })},
      {"huge sizes saturate", {{"expandedWidth", 1e300}, {"expandedHeight", 4294967296}}, false,
       with([](auto& s) { s.expandedWidth = s.expandedHeight = max_window_extent; })},
      {"collapsed", {{"isCollapsed", true}}, false, with([](auto& s) { s.startCollapsed = true; })},
      {"docked and not expanded", {{"isSideDocked", true}, {"isSideDockExpanded", false}}, false,
       with([](auto& s) { s.startCollapsed = true; })},
      {"floating", {{"isSideDocked", false}, {"isSideDockExpanded", false}, {"isCollapsed", false}}, false, {}},
      {"positions", {{"left", 10.5}, {"top", -20}, {"physicalLeft", 21}, {"physicalTop", -41}}, false,
       with([](auto& s) { s.logicalPosition = {10.5, -20}, s.physicalPosition = {21, -41}; })},
      {"physical beyond 32 bits: logical used",
       {{"left", 10}, {"top", 20}, {"physicalLeft", 2147483648LL}, {"physicalTop", 0}}, false,
       with([](auto& s) { s.logicalPosition = {10, 20}; })},
      {"physical must be integers", {{"physicalLeft", 1.5}, {"physicalTop", 0}}, false, {}},
      {"one coordinate is no position", {{"left", 10}}, false, {}},
      {"far positions saturate", {{"left", -1e300}, {"top", 1e300}, {"physicalLeft", 2147483647}, {"physicalTop", 0}},
       false, with([](auto& s) { s.logicalPosition = {-32768, 32767}, s.physicalPosition = {32767, 0}; })},
  };
  // The autostart flag matters only for startHiddenToTray, which hides the window only when the
  // program was started by autostart.
  for (const auto& c : cases) EXPECT_EQ(read_window_settings(c.settings, c.autostart), c.expected) << c.name;
}

TEST(Setup, LooksForThePreviousVersionBesideTheProgramAndInItsResourceFolder) {
  // The first candidate is "data" beside the executable. The second is share/<identifier>/data
  // under the folder above bin.
  EXPECT_EQ(legacy_data_candidates("/opt/pinlet/bin/pinlet", "app.pinlet.panel"),
            (std::vector<std::filesystem::path>{"/opt/pinlet/bin/data", "/opt/pinlet/share/app.pinlet.panel/data"}));
}

}  // namespace
}  // namespace pinlet
