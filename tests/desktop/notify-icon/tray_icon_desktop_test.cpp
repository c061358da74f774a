// The tray icon under the test desktop, docked in tint2's system tray and driven by xdotool.

#include "notify_icon/tray_icon.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "desktop_support.hpp"

namespace notify_icon {
namespace {

using namespace desktop;

// A parking spot for the pointer, above the 770 line where the bottom panel starts, so it is away
// from the tray.
const Position far_away{640, 300};
// Bottom of the work area: tray icons sit at or below it, and menus must end at or above it.
const int work_area_bottom = 770;

// Every event the tray reports is collected in events. Each test starts and ends with the pointer
// parked far away, so no hover carries over from one test to the next.
class TrayIconDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_gtk(); }

  void SetUp() override {
    // The pointer is parked before the handler is installed, so whatever that move causes is never
    // recorded.
    move_pointer(far_away);
    set_tray_event_handler([this](const TrayIconEvent& event) { events.push_back(event); });
  }

  void TearDown() override {
    // The handler is cleared before the final move, so the Leave from that move is not recorded
    // and the lambda holding this is dropped while the fixture still exists.
    set_tray_event_handler({});
    move_pointer(far_away);
  }

  // Every icon shares the id "test-tray", and tests tell the tray windows apart by title, which is
  // what find_window_named searches for.
  static TrayIconConfig config(const std::string& title) {
    TrayIconConfig config;
    config.id = "test-tray";
    config.tooltip = "待办";
    // A red picture lets docked_rect and the removal check find the icon through screen pixels.
    config.icon = rgba_to_icon(red_square(16), 16, 16).value();
    config.title = title;
    return config;
  }

  // Waits until the icon sits in the tray and its picture is on the screen.
  static Rect docked_rect(const TrayIcon& icon) {
    std::optional<Rect> rect;
    const bool docked = pump_until([&] {
      // The rectangle is read again on each pass, because the icon can be placed before its
      // picture is drawn or move while the tray lays it out.
      rect = notify_icon_rect(icon);
      return rect && looks_red(screen_pixel(centre_of(*rect)));
    });
    EXPECT_TRUE(docked) << "the icon did not show in the tray";
    // On timeout the failure is recorded but the test goes on, using an empty rectangle.
    return rect.value_or(Rect{});
  }

  static std::optional<std::string> tooltip_on_hover(const Rect& rect) {
    move_pointer(far_away);
    // Any tooltip still showing from an earlier hover must go first, or its old text would be
    // taken for the new one.
    pump_until([] { return !shown_tooltip(); });
    move_pointer(centre_of(rect));
    std::optional<std::string> text;
    // The assignment inside the condition keeps the text, so the wait ends on the first tooltip
    // that appears. If none appears in time, the result is nullopt.
    pump_until([&] { return bool(text = shown_tooltip()); });
    move_pointer(far_away);
    return text;
  }

  std::vector<TrayIconEvent> events;
};

TEST_F(TrayIconDesktop, DocksInTheTrayShowsItsImageAndLeavesNothingWhenDropped) {
  // Held in an optional so that reset() can destroy the icon partway through the test.
  std::optional<TrayIcon> icon = create_tray_window(config("dock-test")).value();
  const Rect rect = docked_rect(*icon);
  EXPECT_EQ(rect.size, (Size{22, 22}));
  // At or below 770 is the bottom panel, outside the work area.
  EXPECT_GE(rect.position.y, 770) << "not in the bottom panel";

  const auto window = find_window_named("dock-test");
  ASSERT_NE(window, 0u);
  // Its top-level window belongs to the tray, which shows the icon window was embedded there.
  EXPECT_EQ(top_level_class(window), "Tint2");

  icon.reset();
  // Removal has to both take the window away and clear the red picture from the icon's old centre.
  EXPECT_TRUE(pump_until([&] {
    return find_window_named("dock-test") == 0 && !looks_red(screen_pixel(centre_of(rect)));
  }));
}

TEST_F(TrayIconDesktop, ShowsTheTooltipAndItsReplacement) {
  TrayIcon icon = create_tray_window(config("tooltip-test")).value();
  const Rect rect = docked_rect(icon);
  EXPECT_EQ(tooltip_on_hover(rect), "待办");

  set_tray_tooltip(icon, "两件待办");
  EXPECT_EQ(tooltip_on_hover(rect), "两件待办");

  set_tray_tooltip(icon, std::nullopt);
  move_pointer(centre_of(rect));
  // Hovering for 1.5 s would be long enough for a tooltip to appear, so none showing means it was
  // removed.
  pump_for(1500ms);
  EXPECT_EQ(shown_tooltip(), std::nullopt);
}

// on_left and on_right are the two menu switches, button is the number passed to xdotool (1 left,
// 3 right), and opens is whether the menu should be mapped afterwards.
struct MenuCase {
  bool on_left;
  bool on_right;
  int button;
  bool opens;
};

TEST_F(TrayIconDesktop, ButtonReleasesReportClicksAndOpenTheMenuOnlyWhereSwitchedOn) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("显示待办"));
  gtk_widget_show_all(menu);
  auto settings = config("menu-test");
  settings.menu = ContextMenu(GTK_MENU(menu));
  settings.menu_on_left_click = false;
  TrayIcon icon = create_tray_window(std::move(settings)).value();
  const Rect rect = docked_rect(icon);
  const Position centre = centre_of(rect);
  move_pointer(centre);

  // For example, with only the right switch on, button 1 opens nothing and button 3 opens the
  // menu; with only the left switch on, button 3 opens nothing.
  const MenuCase cases[] = {
      {false, true, 1, false},
      {false, true, 3, true},
      {true, true, 1, true},
      {true, false, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "left " << c.on_left << " right " << c.on_right
                                    << " button " << c.button);
    set_show_menu_on_left_click(icon, c.on_left);
    set_show_menu_on_right_click(icon, c.on_right);
    // The pause lets the switches take effect before the click, and clearing afterwards keeps only
    // this click's events.
    pump_for(50ms);
    events.clear();
    xdotool({"click", std::to_string(c.button)});
    const MouseButton button = c.button == 1 ? MouseButton::Left : MouseButton::Right;
    EXPECT_TRUE(pump_until([&] { return events.size() >= 2; }));
    // The extra 300 ms catches any stray events and gives the menu time to map before the checks.
    pump_for(300ms);
    // Every case reports Down then Up at the centre, whether or not the menu opens.
    EXPECT_EQ(events, (std::vector<TrayIconEvent>{
                          Click{"test-tray", centre, rect, button, MouseButtonState::Down},
                          Click{"test-tray", centre, rect, button, MouseButtonState::Up}}));
    EXPECT_EQ(bool(gtk_widget_get_mapped(menu)), c.opens);
    if (!gtk_widget_get_mapped(menu)) continue;

    // Bottom-aligned at the pointer and kept inside the work area above the panel; at the
    // screen's right edge it opens to the pointer's left.
    GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
    int x = 0;
    int y = 0;
    gdk_window_get_origin(shown, &x, &y);
    // Either the menu's left edge is at the pointer, or, when it flips at the screen's right edge,
    // its right edge is one past the pointer's x.
    EXPECT_TRUE(x == int(centre.x) || x + gdk_window_get_width(shown) == int(centre.x) + 1) << x;
    // The pointer is in the panel, at y of 770 or more, so the menu's bottom is held to 770.
    EXPECT_EQ(y + gdk_window_get_height(shown), std::min(int(centre.y), work_area_bottom));
    gtk_menu_popdown(GTK_MENU(menu));
    // Each case must start with the menu closed, or the mapped check would see the previous case.
    pump_until([&] { return !gtk_widget_get_mapped(menu); });
  }
}

TEST_F(TrayIconDesktop, ItsSettersChangeTheDockedIconInPlace) {
  TrayIcon icon = create_tray_window(config("setter-test")).value();
  const Rect rect = docked_rect(icon);
  const Position centre = centre_of(rect);
  const auto window = find_window_named("setter-test");

  set_tray_title(icon, "setter-test-renamed");
  // Renaming changes the title of the same window and does not make a new one.
  EXPECT_TRUE(pump_until([&] { return find_window_named("setter-test-renamed") == window; }));

  std::vector<std::uint8_t> blue;
  // 16 by 16 opaque blue pixels, four RGBA bytes each.
  for (int i = 0; i < 16 * 16; ++i) blue.insert(blue.end(), {0, 0, 255, 255});
  set_notify_icon_image(icon, rgba_to_icon(blue, 16, 16).value());
  EXPECT_TRUE(pump_until([&] {
    const Rgb pixel = screen_pixel(centre);
    // Loose thresholds allow for scaling or blending of the drawn picture.
    return pixel.blue > 200 && pixel.red < 60;
  })) << "the new picture was not drawn";

  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("退出"));
  gtk_widget_show_all(menu);
  set_tray_menu(icon, ContextMenu(GTK_MENU(menu)));
  move_pointer(centre);
  xdotool({"click", "3"});
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(menu); })) << "the new menu";
  gtk_menu_popdown(GTK_MENU(menu));
  pump_until([&] { return !gtk_widget_get_mapped(menu); });

  // The extra reference keeps menu valid for the checks after it has been taken off the icon, and
  // it is released at the end.
  g_object_ref(menu);
  set_tray_menu(icon, std::nullopt);
  events.clear();
  xdotool({"click", "3"});
  // The click is still reported while no menu is attached.
  EXPECT_TRUE(pump_until([&] { return events.size() >= 2; }));
  pump_for(300ms);
  EXPECT_FALSE(gtk_widget_get_mapped(menu)) << "the menu taken away still opened";
  g_object_unref(menu);
}

TEST_F(TrayIconDesktop, ADoubleClickIsReportedBetweenItsPresses) {
  TrayIcon icon = create_tray_window(config("double-click-test")).value();
  const Rect rect = docked_rect(icon);
  const Position centre = centre_of(rect);
  move_pointer(centre);
  pump_for(50ms);
  events.clear();
  // Two middle-button clicks (button 2), 60 ms apart.
  xdotool({"click", "--repeat", "2", "--delay", "60", "2"});
  EXPECT_TRUE(pump_until([&] { return events.size() >= 5; }));
  pump_for(100ms);
  const auto down = Click{"test-tray", centre, rect, MouseButton::Middle, MouseButtonState::Down};
  const auto up = Click{"test-tray", centre, rect, MouseButton::Middle, MouseButtonState::Up};
  // The double-click comes after the second press and before its release.
  EXPECT_EQ(events, (std::vector<TrayIconEvent>{
                        down, up, down, DoubleClick{"test-tray", centre, rect, MouseButton::Middle},
                        up}));
}

TEST_F(TrayIconDesktop, PointerMovesEnterThenMoveThenLeaveOnceWithTheLastPosition) {
  TrayIcon icon = create_tray_window(config("pointer-test")).value();
  const Rect rect = docked_rect(icon);
  const Position entered = centre_of(rect);
  // 3 px right and 2 px down, still inside the 22 px icon.
  const Position moved{entered.x + 3, entered.y + 2};

  move_pointer(entered);
  pump_for(150ms);
  // Entering reports only an Enter, with no Move for the entering position.
  EXPECT_EQ(events, (std::vector<TrayIconEvent>{Enter{"test-tray", entered, rect}}));

  move_pointer(moved);
  pump_for(150ms);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], TrayIconEvent(Move{"test-tray", moved, rect}));

  move_pointer(far_away);
  EXPECT_TRUE(pump_until([&] { return events.size() >= 3; }));
  pump_for(200ms);
  ASSERT_EQ(events.size(), 3u);
  // The Leave carries the last position seen over the icon, not the far-away spot the pointer went
  // to.
  EXPECT_EQ(events[2], TrayIconEvent(Leave{"test-tray", moved, rect}));

  // Leaving ended the visit: coming back enters anew, and leaving without a move still leaves.
  move_pointer(entered);
  // The pointer goes straight back out, so no Move is reported between the Enter and the Leave.
  move_pointer(far_away);
  EXPECT_TRUE(pump_until([&] { return events.size() >= 5; }));
  pump_for(200ms);
  EXPECT_EQ(std::vector(events.begin() + 3, events.end()),
            (std::vector<TrayIconEvent>{Enter{"test-tray", entered, rect},
                                        Leave{"test-tray", entered, rect}}));
}

TEST_F(TrayIconDesktop, DocksAgainWhenTheTrayRestartsAndStaysHiddenWhileHidden) {
  TrayIcon icon = create_tray_window(config("restart-test")).value();
  docked_rect(icon);

  ASSERT_TRUE(stop_tray(desktop_tray_pid()));
  // Once the tray is gone, the icon no longer has a rectangle.
  EXPECT_TRUE(pump_until([&] { return !notify_icon_rect(icon); }));
  start_tray();
  // The same TrayIcon docks again in the new tray without being created again.
  docked_rect(icon);
  EXPECT_EQ(top_level_class(find_window_named("restart-test")), "Tint2");

  set_tray_visible(icon, false);
  // Hiding withdraws the window entirely, so it can no longer be found by its title.
  EXPECT_TRUE(pump_until([&] { return find_window_named("restart-test") == 0; }));
  ASSERT_TRUE(stop_tray(desktop_tray_pid()));
  start_tray();
  pump_for(1s);
  // A hidden icon stays undocked even when a new tray appears.
  EXPECT_EQ(notify_icon_rect(icon), std::nullopt);
  EXPECT_EQ(find_window_named("restart-test"), 0u);

  set_tray_visible(icon, true);
  // Showing it again docks it with its original tooltip still in place.
  EXPECT_EQ(tooltip_on_hover(docked_rect(icon)), "待办");
}

TEST_F(TrayIconDesktop, WaitsForATrayWhenNoneRuns) {
  ASSERT_TRUE(stop_tray(desktop_tray_pid()));
  // Creation succeeds even with no tray running, and the icon stays undocked until one starts.
  auto icon = create_tray_window(config("waiting-test"));
  ASSERT_TRUE(icon.has_value()) << to_string(icon.error());
  pump_for(300ms);
  EXPECT_EQ(notify_icon_rect(*icon), std::nullopt);

  start_tray();
  docked_rect(*icon);
}

}  // namespace
}  // namespace notify_icon
