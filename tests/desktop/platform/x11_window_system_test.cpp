/*
 * Tests X11WindowSystem and the placement helpers against a real display with a 1280x800 screen
 * and a 30 px panel along the bottom. Each test opens a panel-like GTK window through
 * X11WindowSystem, then docks it at the right edge, collapses it to a strip, toggles keep-above,
 * or destroys it, and reads the geometry back. watcher_look is called directly, with fresh
 * WindowPolicyFlags and WatcherState, to show that it either has nothing to correct or puts the
 * strip back. Windows passed to own() belong to the GtkDesktop fixture, which destroys them at
 * teardown.
 */
#include "desktop_window.hpp"
#include "platform/window_placement.hpp"
#include "platform/window_watcher.hpp"
#include "platform/x11/x11_window_system.hpp"

#include <X11/Xutil.h>

namespace pinlet::platform {
namespace {

using namespace std::chrono_literals;
using testing::GtkDesktop;

constexpr Rect screen{0, 0, 1280, 800};
// 770 is the screen height of 800 less the 30 px panel.
constexpr Rect work_area{0, 0, 1280, 770};  // less the 30 px panel at the bottom

// The 96-DPI strip: 58 px of client area reaching 2 px beyond the work area's right edge.
bool is_exact_strip(X11WindowSystem& panel) {
  const auto origin = panel.client_origin();
  const auto client = panel.client_rect();
  // For example, an origin of 1224 plus a width of 58 gives 1282, which is 2 px past the right
  // edge at 1280.
  return origin && client && client->width() == 58 && origin->x + client->width() == 1282;
}

class X11WindowSystemTest : public GtkDesktop {
 protected:
  // Creates, owns, opens and shows a panel-like window, then checks that its outer rectangle is
  // exactly the one asked for before any placement runs.
  X11WindowSystem shown_panel(int x, int y, int width, int height) {
    GtkWindow* window = own(testing::panel_like_window(x, y, width, height));
    auto system = X11WindowSystem::open(window);
    EXPECT_TRUE(system) << system.error();
    system->show();
    EXPECT_EQ(system->window_rect(), (Rect{x, y, x + width, y + height}));
    return *system;
  }
};

TEST_F(X11WindowSystemTest, TheWorkAreaExcludesThePanel) {
  auto panel = shown_panel(200, 100, 400, 300);
  // The monitor is the whole screen, while the work area drops the bottom panel.
  const auto monitor = panel.nearest_monitor();
  ASSERT_TRUE(monitor) << monitor.error();
  EXPECT_EQ(monitor->monitor, screen);
  EXPECT_EQ(monitor->work, work_area);
  EXPECT_EQ(panel.dpi(), 96u);
}

TEST_F(X11WindowSystemTest, ADockedWindowLandsAtTheRightEdgeAndStays) {
  auto panel = shown_panel(200, 100, 400, 300);
  // The width of 360 sets the left edge at 1280 - 360 = 920, and the requested height of 2000 is
  // held to the work height of 770.
  const auto metrics = dock_window_right(panel, true, true, 360, 2000, true);
  ASSERT_TRUE(metrics) << metrics.error();
  EXPECT_EQ(metrics->physical_left, 920);
  EXPECT_EQ(metrics->physical_top, 0);
  EXPECT_DOUBLE_EQ(metrics->width, 360);
  EXPECT_DOUBLE_EQ(metrics->height, 770);
  EXPECT_DOUBLE_EQ(metrics->work_height, 770);
  EXPECT_TRUE(metrics->near_right_edge);
  // Settling gives the window manager time to move the window, so this checks that the docked
  // rectangle holds and is not merely the one requested.
  testing::settle();
  EXPECT_EQ(panel.window_rect(), (Rect{920, 0, 1280, 770}));
}

TEST_F(X11WindowSystemTest, TheCollapsedStripIsExactOnceTheWindowManagerAnswers) {
  auto panel = shown_panel(600, 120, 400, 500);
  // Collapsing at the right edge gives a strip whose client origin is 1282 - 58 = 1224, while the
  // top stays at the 120 the window already had.
  ASSERT_TRUE(dock_window_right(panel, true, false, 400, 500, true));
  const auto origin = panel.client_origin();
  const auto client = panel.client_rect();
  ASSERT_TRUE(origin && client);
  EXPECT_TRUE(is_exact_strip(panel));
  EXPECT_EQ(origin->x, 1224);
  EXPECT_EQ(origin->y, 120);

  // The watcher finds nothing to correct.
  testing::settle();
  // Default flags and a fresh state stand for a watcher that has just started. Three looks in a
  // row report no event, set no last_strip and leave the rectangle alone.
  WindowPolicyFlags flags;
  WatcherState state;
  auto before = panel.window_rect();
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(watcher_look(panel, flags, state, WatcherClock::now()).event, WatcherEvent::none);
  }
  EXPECT_FALSE(state.last_strip);
  EXPECT_EQ(panel.window_rect(), before);
}

TEST_F(X11WindowSystemTest, TheStripIsPlacedBelowTheExpandedMinimumSize) {
  auto panel = shown_panel(600, 120, 400, 500);
  GdkGeometry expanded_minimum{};
  expanded_minimum.min_width = 360;
  expanded_minimum.min_height = 300;
  gtk_window_set_geometry_hints(panel.gtk_window(), nullptr, &expanded_minimum, GDK_HINT_MIN_SIZE);
  // The dock must not run until the minimum size has reached the window manager's normal hints,
  // otherwise the strip would never be placed against a window that claims to be at least 360
  // wide.
  ASSERT_TRUE(testing::wait_until([&] {
    XSizeHints hints{};
    long supplied = 0;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(panel.gtk_window()));
    XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &hints, &supplied);
    return (hints.flags & PMinSize) && hints.min_width == 360;
  }));
  ASSERT_TRUE(dock_window_right(panel, true, false, 400, 500, true));
  // The strip is still 58 px wide, below the 360 px minimum the expanded window declares.
  EXPECT_TRUE(is_exact_strip(panel)) << panel.client_rect()->width();
}

TEST_F(X11WindowSystemTest, AHiddenWindowSnappedToTheStripEndsExactOnceShown) {
  GtkWindow* window = own(testing::panel_like_window(300, 200, 480, 500));
  auto panel = X11WindowSystem::open(window);
  ASSERT_TRUE(panel);
  // The window has never been shown, so the snap only sets where it will be mapped. That keeps the
  // top of 200 and the height of 500, so the bottom is 700.
  ASSERT_TRUE(snap_to_collapsed_strip(*panel, true));
  EXPECT_EQ(panel->window_rect(), (Rect{1224, 200, 1282, 700}));  // where it will be mapped
  EXPECT_FALSE(panel->visible());

  ensure_window_visible(*panel);
  ASSERT_TRUE(testing::wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // The window manager may pull a newly mapped window inside the screen; the watcher puts the
  // strip back.
  WindowPolicyFlags flags;
  WatcherState state;
  // Each pass runs one watcher look before testing, so the loop keeps correcting until the strip
  // is exact or the wait ends.
  EXPECT_TRUE(testing::wait_until([&] {
    watcher_look(*panel, flags, state, WatcherClock::now());
    return is_exact_strip(*panel);
  }));
  // Any correction by the watcher keeps the strip's original top.
  EXPECT_EQ(panel->window_rect()->top, 200);
}

TEST_F(X11WindowSystemTest, KeepAboveFollowsTheFlag) {
  auto panel = shown_panel(200, 100, 400, 300);
  GtkWindow* window = panel.gtk_window();
  // The helper's result matches the requested flag. The _NET_WM_STATE_ABOVE atom then appears or
  // disappears once the window manager acts.
  ASSERT_EQ(set_window_topmost(panel, true), true);
  EXPECT_TRUE(testing::wait_until([&] { return testing::has_wm_state(window, "_NET_WM_STATE_ABOVE"); }));
  ASSERT_EQ(set_window_topmost(panel, false), false);
  EXPECT_TRUE(testing::wait_until([&] { return !testing::has_wm_state(window, "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(X11WindowSystemTest, NoPlacementTakesTheKeyboardFocus) {
  GtkWindow* editor = own(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_default_size(editor, 300, 200);
  gtk_widget_show(GTK_WIDGET(editor));
  gtk_window_present(editor);
  // Another window has to hold the focus first, so that the check below can show that none of the
  // placements took it away.
  ASSERT_TRUE(testing::wait_until([&] { return testing::active_window() == testing::xid_of(editor); }));

  GtkWindow* window = own(testing::panel_like_window(2000, 100, 400, 500));
  auto panel = X11WindowSystem::open(window);
  ASSERT_TRUE(panel);
  // The window starts 2000 px to the right, off the 1280 px screen.
  ensure_window_on_screen(*panel, true, true);  // off screen and hidden: placed and shown
  EXPECT_TRUE(testing::wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(dock_window_right(*panel, true, true, 420, 500, true));
  ASSERT_TRUE(dock_window_right(*panel, false, false, 420, 500, true));
  ASSERT_TRUE(snap_to_collapsed_strip(*panel, true));
  panel->hide();
  ASSERT_TRUE(set_window_topmost(*panel, true));  // shows it again
  testing::settle(500ms);
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window)));
  // After every placement, hide and re-show, the editor is still the active window.
  EXPECT_EQ(testing::active_window(), testing::xid_of(editor));
  EXPECT_FALSE(gtk_window_is_active(window));
}

TEST_F(X11WindowSystemTest, QueriesOnADestroyedWindowFailWithAText) {
  // Not owned, because the test destroys the window itself and the fixture would destroy it a
  // second time.
  GtkWindow* window = testing::panel_like_window(10, 10, 100, 100);
  auto panel = X11WindowSystem::open(window);
  ASSERT_TRUE(panel);
  gtk_widget_destroy(GTK_WIDGET(window));
  const auto rect = panel->window_rect();
  ASSERT_FALSE(rect);
  EXPECT_FALSE(rect.error().empty());
  // A placement request fails in the same way as the rectangle query.
  EXPECT_FALSE(panel->place({.outer = {0, 0, 10, 10}}));
}

}  // namespace
}  // namespace pinlet::platform
