/*
 * Unit tests for the platform geometry helpers: rounding logical values to physical pixels, the
 * DPI scale rules, docking rectangles, monitor choice, X11 coordinate limits, widget metrics, and
 * the operations that place a window. The placement tests run against FakeWindowSystem. It keeps
 * the outer rectangle, records each placement with its show and topmost flags, and logs calls by
 * name, so a test can check both where the window ended up and how it got there. The expectations
 * assume the fake's default work area, whose right edge is at x 1280 and bottom at y 770, and a
 * scale of 1.0 unless dpi_value is set.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fake_window_system.hpp"
#include "platform/geometry.hpp"
#include "platform/widget_metrics.hpp"
#include "platform/window_placement.hpp"
#include "platform/x11/x11_window_system.hpp"

namespace pinlet::platform {
namespace {

using testing::FakeWindowSystem;

// Saturation bounds: any result that would leave the std::int32_t range is expected to clamp to
// one of these.
constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();

// Halves round away from zero in both directions, so 2.5 gives 3 where round-half-to-even would
// give 2. ceil_to_physical leaves whole values as they are. Values past the int32 range, infinity
// included, saturate, and NaN maps to 0 in both functions.
TEST(PhysicalRounding, HalvesAwayFromZeroCeilingsAndSaturation) {
  EXPECT_EQ(round_to_physical(66.5), 67);
  EXPECT_EQ(round_to_physical(-66.5), -67);
  EXPECT_EQ(round_to_physical(2.5), 3);
  EXPECT_EQ(round_to_physical(66.4999), 66);
  EXPECT_EQ(ceil_to_physical(2.375), 3);
  EXPECT_EQ(ceil_to_physical(2.0), 2);
  EXPECT_EQ(round_to_physical(1e12), i32_max);
  EXPECT_EQ(round_to_physical(-1e12), i32_min);
  EXPECT_EQ(round_to_physical(std::numeric_limits<double>::infinity()), i32_max);
  EXPECT_EQ(round_to_physical(std::nan("")), 0);
  EXPECT_EQ(ceil_to_physical(std::nan("")), 0);
}

// Per DPI: the scale factor, the strip's client width, how far its left edge lies left of the
// work area's right edge, and the near-edge band.
struct ScaleCase {
  // A dpi of 0 must behave like 96, and 72 also yields 1.0, so the expected scale never drops
  // below 1.0.
  std::uint32_t dpi;
  double scale;
  // The visible part plus strip_overhang: at 114 DPI, 67 visible and 3 overhanging make 70.
  std::int64_t strip_client_width;
  // In each row this equals 56 × scale rounded half away from zero, e.g. 56 × 1.1875 = 66.5 → 67.
  std::int32_t strip_visible;
  // 80 × scale in each row: 80, 95, 100, 120, 140.
  std::int32_t band;
};

class ScaleRules : public ::testing::TestWithParam<ScaleCase> {};

// Snaps a framed window to the collapsed strip and checks the client rectangle, not the outer one,
// against the work area's right edge.
TEST_P(ScaleRules, StripAndBandFollowTheScale) {
  const ScaleCase c = GetParam();
  EXPECT_DOUBLE_EQ(scale_factor_from_dpi(c.dpi), c.scale);
  EXPECT_EQ(near_edge_band(c.scale), c.band);

  FakeWindowSystem window;
  window.dpi_value = c.dpi;
  window.set_frame(3, 20);  // a framed window: the strip is about the client area
  // Asserted, because every later check reads the geometry this placement produced.
  ASSERT_TRUE(snap_to_collapsed_strip(window, true));
  const Rect client = window.client_on_screen();
  EXPECT_EQ(client.width(), c.strip_client_width);
  // The visible part ends exactly at the work area's right edge, x 1280.
  EXPECT_EQ(client.left, 1280 - c.strip_visible);
  // The rest hangs past that edge by the overhang, e.g. 1280 + 3 = 1283 at 114 DPI.
  EXPECT_EQ(client.right, 1280 + strip_overhang(c.scale));
  // In logical units: 70 / 1.1875 ≈ 58.9 at 114 DPI, 58 at 96.
  EXPECT_LT(static_cast<double>(client.width()) / c.scale, 60.0);  // still counts as collapsed
  EXPECT_EQ(window.outer.top, 100);                                 // top and height are kept
  EXPECT_EQ(window.outer.height(), 680);
  // One placement, made without showing the window but keeping it topmost.
  ASSERT_EQ(window.placements.size(), 1u);
  EXPECT_FALSE(window.placements[0].show);
  EXPECT_TRUE(window.placements[0].topmost);
}

// The 0 and 72 rows expect the same figures as 96.
INSTANTIATE_TEST_SUITE_P(Dpi, ScaleRules,
                         ::testing::Values(ScaleCase{0, 1.0, 58, 56, 80},  // failed query
                                           ScaleCase{72, 1.0, 58, 56, 80},
                                           ScaleCase{96, 1.0, 58, 56, 80},
                                           ScaleCase{114, 1.1875, 70, 67, 95},
                                           ScaleCase{120, 1.25, 73, 70, 100},
                                           ScaleCase{144, 1.5, 87, 84, 120},
                                           ScaleCase{168, 1.75, 102, 98, 140}));

// The right edge always sits on the work area's right edge, 1380 here. Width and height are
// clamped into 1 px up to the work area's size, then the top moves so the bottom stays inside.
TEST(DockRectRight, ClampsSizeAndTopIntoTheWorkArea) {
  const Rect work{100, 50, 1380, 1090};  // 1280 x 1040
  // Worked case: width 480 gives left 1380 - 480 = 900. A height of -5 becomes 1 px, so the bottom
  // is 301.
  struct Case {
    std::int32_t top;
    std::int64_t width, height;
    Rect expected;
  } cases[] = {
      {200, 480, 600, {900, 200, 1380, 800}},
      {200, 5000, 600, {100, 200, 1380, 800}},   // wider than the work area: the whole width
      {200, 0, 600, {1379, 200, 1380, 800}},     // no width: 1 px
      {-400, 480, 600, {900, 50, 1380, 650}},    // above: the work top
      {900, 480, 600, {900, 490, 1380, 1090}},   // too low: work bottom - height
      {300, 480, 2000, {900, 50, 1380, 1090}},   // taller: the whole height at the top
      {300, 480, -5, {900, 300, 1380, 301}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dock_rect_right(work, c.top, c.width, c.height), c.expected) << c.top << " " << c.width << "x" << c.height;
  }
  // clamp_i32 takes a 64-bit value, so an input past the int32 maximum still clamps to the given
  // range, here to 5.
  EXPECT_EQ(clamp_i32(std::int64_t{i32_max} + 10, -5, 5), 5);
  EXPECT_EQ(clamp_dock_top(10, 0, 100, 500), 0);
}

// Rectangles are half-open: the monitor {0, 0, 1280, 800} covers columns 0 to 1279 and rows 0 to
// 799. A rectangle starting at 1279 shares a column, while one starting at 1280 only touches it.
TEST(Overlap, TouchingIsNotOverlapping) {
  const Rect monitor{0, 0, 1280, 800};
  EXPECT_TRUE(overlaps({1279, 10, 1500, 20}, monitor));
  // Shares column 0 and row 799 with the monitor.
  EXPECT_TRUE(overlaps({-100, 799, 1, 900}, monitor));
  EXPECT_FALSE(overlaps({1280, 10, 1500, 20}, monitor));
  EXPECT_FALSE(overlaps({-100, 10, 0, 20}, monitor));
  EXPECT_FALSE(overlaps({10, 800, 20, 900}, monitor));
}

// A rectangle overlapping monitors goes to the one with the largest overlap; one overlapping none
// goes to the one with the smallest gap.
TEST(NearestMonitor, LargestOverlapElseSmallestGap) {
  const std::vector<Rect> monitors{{0, 0, 1280, 800}, {1280, 0, 3200, 1080}};
  // 80 px overlap with the first monitor, 120 px with the second.
  EXPECT_EQ(nearest_monitor_index(monitors, {1200, 0, 1400, 100}), 1u);  // 120 px on the second
  EXPECT_EQ(nearest_monitor_index(monitors, {100, 0, 300, 100}), 0u);
  // Lies 100 px straight below the first monitor, while the second is also 1180 px off to the
  // side.
  EXPECT_EQ(nearest_monitor_index(monitors, {0, 900, 100, 950}), 0u);    // below the first only
  EXPECT_EQ(nearest_monitor_index(monitors, {4000, 0, 4100, 50}), 1u);
  // Coordinates at the int32 minimum still give a result, the first monitor.
  EXPECT_EQ(nearest_monitor_index(monitors, {i32_min, i32_min, i32_min + 1, i32_min + 1}), 0u);
}

// usable_monitor takes a monitor and its work area. A work area of zero height is replaced by the
// whole monitor; any other is kept.
TEST(UsableMonitor, AnEmptyWorkAreaFallsBackToTheMonitor) {
  const Rect monitor{0, 0, 1280, 800};
  EXPECT_EQ(usable_monitor({monitor, {0, 0, 1280, 0}}).work, monitor);
  EXPECT_EQ(usable_monitor({monitor, {0, 0, 1280, 770}}).work, (Rect{0, 0, 1280, 770}));
}

// Positions saturate into the signed 16-bit range, and sizes into 1 to 32767, as X11 carries
// coordinates in 16 bits.
TEST(X11Limits, RectanglesSaturateIntoWhatXCarries) {
  EXPECT_EQ(fit_to_x11_limits({10, 20, 490, 700}), (Rect{10, 20, 490, 700}));
  // Left saturates to -32768 and the width to 32767, so right is -1. Top saturates to 32767 and
  // the empty height becomes 1, so bottom is 32768.
  EXPECT_EQ(fit_to_x11_limits({i32_min, 40000, i32_max, 40000}), (Rect{-32768, 32767, -1, 32768}));
  // An inverted rectangle gets 1 px in each direction: left -32768 gives right -32767, and top -10
  // gives bottom -9.
  EXPECT_EQ(fit_to_x11_limits({-40000, -10, -40000, -20}), (Rect{-32768, -10, -32767, -9}));
}

TEST(WidgetMetrics, ReportsLogicalValuesInTheFixedKeyOrder) {
  FakeWindowSystem window;
  window.dpi_value = 120;
  window.outer = {800, 100, 1280, 780};
  window.set_frame(0, 30);  // client 480 x 650 under a 30 px title
  window.monitor = {{0, 0, 1600, 1000}, {0, 0, 1600, 960}};
  window.pointer = {10, 10};
  const auto json = serialize_widget_metrics(compute_widget_metrics(window));
  ASSERT_TRUE(json);
  // At scale 1.25, left 800 → 640 and width 480 → 384. The height is the outer 680 → 544, not the
  // client 650. The 1600 × 960 work area becomes 1280 × 768. The right edge 1280 lies 320 px from
  // the work area's 1600, beyond the 100 px band.
  EXPECT_EQ(json->dump(),
            R"({"left":640.0,"top":80.0,"physicalLeft":800,"physicalTop":100,"width":384.0,"height":544.0,)"
            R"("workLeft":0.0,"workTop":0.0,"workWidth":1280.0,"workHeight":768.0,"scaleFactor":1.25,)"
            R"("cursorInside":false,"nearRightEdge":false})");
}

// The pointer test is inclusive on all four edges, unlike overlaps: with outer {800, 100, 1200,
// 700}, x 1200 and y 700 count as inside, while 1201 and 701 do not.
TEST(WidgetMetrics, CursorOnTheRightOrBottomEdgeIsInside) {
  FakeWindowSystem window;
  window.outer = {800, 100, 1200, 700};
  const struct {
    Point pointer;
    bool inside;
  } cases[] = {{{1200, 400}, true}, {{1000, 700}, true}, {{800, 100}, true}, {{1200, 700}, true},
               {{1201, 400}, false}, {{1000, 701}, false}, {{799, 400}, false}, {{1000, 99}, false}};
  for (const auto& c : cases) {
    window.pointer = c.pointer;
    EXPECT_EQ(compute_widget_metrics(window)->cursor_inside, c.inside) << c.pointer.x << "," << c.pointer.y;
  }
}

// The window's right edge may lie on either side of the work area's edge at 1280, within the band.
// At 96 DPI the band is 80 px, so 1200 and 1360 are near and 1199 and 1361 are not. At 120 DPI it
// is 100 px, so 1180 is near.
TEST(WidgetMetrics, NearTheRightEdgeOnEitherSideWithinTheBand) {
  FakeWindowSystem window;
  const struct {
    std::int32_t right;
    std::uint32_t dpi;
    bool near;
  } cases[] = {{1200, 96, true}, {1199, 96, false}, {1360, 96, true}, {1361, 96, false},
               {1180, 120, true}, {1179, 120, false}};
  for (const auto& c : cases) {
    window.outer = {c.right - 400, 100, c.right, 700};
    window.dpi_value = c.dpi;
    EXPECT_EQ(compute_widget_metrics(window)->near_right_edge, c.near) << c.right << " at " << c.dpi;
  }
}

// The fake's failure text comes back unchanged as the error of the serialized result, and no JSON
// is produced.
TEST(WidgetMetrics, TheFirstFailureIsTheResult) {
  FakeWindowSystem window;
  window.failure = "BadWindow (invalid Window parameter) (3)";
  const auto json = serialize_widget_metrics(compute_widget_metrics(window));
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error(), "BadWindow (invalid Window parameter) (3)");
}

// A window that overlaps its monitor by even one pixel is left untouched; only one wholly off it
// is placed back into the work area.
TEST(EnsureWindowOnScreen, MovesOnlyAWindowEntirelyOffItsMonitor) {
  FakeWindowSystem overlapping;
  overlapping.outer = {1279, 100, 1759, 780};  // one pixel on the monitor
  ensure_window_on_screen(overlapping, true, true);
  EXPECT_TRUE(overlapping.placements.empty());

  FakeWindowSystem touching;
  // Touching is not overlapping, so this window moves. Its height of 2050 is cut to the work
  // height 770, and it lands at the right edge, {800, 0, 1280, 770}.
  touching.outer = {1280, -50, 1760, 2000};  // left edge on the monitor's right edge, too tall
  touching.shown = false;
  ensure_window_on_screen(touching, false, true);
  ASSERT_EQ(touching.placements.size(), 1u);
  EXPECT_EQ(touching.outer, (Rect{800, 0, 1280, 770}));
  EXPECT_TRUE(touching.placements[0].show);
  EXPECT_FALSE(touching.placements[0].topmost);

  FakeWindowSystem unreadable;
  unreadable.outer = {5000, 0, 5400, 600};
  unreadable.failure = "gone";
  // When the window cannot be read, nothing is placed.
  ensure_window_on_screen(unreadable, true, false);
  EXPECT_TRUE(unreadable.placements.empty());
}

// The recorded call order shows that a minimised window is restored, and a hidden one shown,
// before the z-order change. The return value is the requested topmost state.
TEST(SetWindowTopmost, ShowsOrRestoresFirstThenSetsTheZOrder) {
  FakeWindowSystem minimised;
  minimised.minimised = true;
  EXPECT_EQ(set_window_topmost(minimised, true), true);
  EXPECT_EQ(minimised.calls, (std::vector<std::string>{"restore", "topmost"}));
  EXPECT_TRUE(minimised.above);

  FakeWindowSystem hidden;
  hidden.shown = false;
  hidden.above = true;
  EXPECT_EQ(set_window_topmost(hidden, false), false);
  EXPECT_EQ(hidden.calls, (std::vector<std::string>{"show", "topmost"}));
  EXPECT_FALSE(hidden.above);

  FakeWindowSystem visible;
  EXPECT_EQ(set_window_topmost(visible, true), true);
  EXPECT_EQ(visible.calls, (std::vector<std::string>{"topmost"}));
}

// Expanded docking keeps the requested width of 480 but cuts the height from 2000 to the work
// height 1040. It aligns the right edge with the work area's at 1920, shows the window and puts it
// above, and the metrics report the same size.
TEST(DockWindowRight, ExpandedFillsTheWorkHeightAtTheRightEdge) {
  FakeWindowSystem window;
  window.outer = {100, 300, 500, 900};
  window.monitor = {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
  window.shown = false;
  const auto metrics = dock_window_right(window, true, true, 480, 2000, true);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(window.outer, (Rect{1440, 0, 1920, 1040}));
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(window.above);
  EXPECT_DOUBLE_EQ(metrics->width, 480);
  EXPECT_DOUBLE_EQ(metrics->height, 1040);
}

TEST(DockWindowRight, CollapsedIgnoresTheWidthAndKeepsTheTopInside) {
  FakeWindowSystem window;
  window.outer = {300, 200, 780, 880};
  // The width 999 is ignored: the strip is 58 px wide, from 1224 to 1282, and keeps the top 200
  // and height 400.
  ASSERT_TRUE(dock_window_right(window, false, false, 999, 400, true));
  EXPECT_EQ(window.outer, (Rect{1224, 200, 1282, 600}));
  EXPECT_FALSE(window.above);

  window.outer = {300, 600, 780, 1280};
  ASSERT_TRUE(dock_window_right(window, true, false, 999, 400, true));
  // Top 600 plus height 400 would end at 1000, past the bottom at 770, so the top becomes 770 -
  // 400 = 370.
  EXPECT_EQ(window.outer.top, 370);  // would cross the work area's bottom
}

TEST(DockWindowRight, AHiddenPanelIsPlacedWithoutShowing) {
  // With the last argument false, the window is only positioned: no show or z-order call is
  // recorded in either state.
  for (const bool expanded : {true, false}) {
    FakeWindowSystem window;
    window.outer = {100, 300, 580, 980};
    window.shown = false;
    ASSERT_TRUE(dock_window_right(window, true, expanded, 480, 680, false));
    EXPECT_EQ(window.outer.right, expanded ? 1280 : 1282) << expanded;  // the strip's frame stands outside
    EXPECT_FALSE(window.shown) << expanded;
    EXPECT_EQ(window.calls, std::vector<std::string>{}) << expanded;
  }
}

// A collapse needs three things: the pointer outside, the right edge within the 80 px band of the
// work area's edge, and a window wider than the strip.
TEST(CollapseWhenPointerLeft, CollapsesOnlyAnExpandedPanelNearTheEdge) {
  const struct {
    std::int32_t gap;  // between the window's right edge and the work area's
    std::int32_t width;
    Point pointer;
    bool collapses;
  } cases[] = {
      {70, 400, {10, 10}, true},
      {90, 400, {10, 10}, false},
      {0, 400, {1000, 400}, false},  // pointer inside
      {0, 58, {10, 10}, false},      // already the strip
  };
  for (const auto& c : cases) {
    FakeWindowSystem window;
    // Builds a window whose right edge lies gap px left of x 1280.
    window.outer = {1280 - c.gap - c.width, 100, 1280 - c.gap, 780};
    window.pointer = c.pointer;
    EXPECT_EQ(collapse_when_pointer_left(window, true), c.collapses) << c.gap << " " << c.width;
    if (c.collapses) {
      // The collapsed window becomes the 96-DPI strip, keeping its top and height.
      EXPECT_EQ(window.outer, (Rect{1224, 100, 1282, 780}));
    }
  }
}

}  // namespace
}  // namespace pinlet::platform
