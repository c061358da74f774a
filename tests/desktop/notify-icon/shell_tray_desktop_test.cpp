// The shell's tray layer under the test desktop: the program's icon made from attributes, its
// events and menu choices reaching the callbacks, and its removal.

#include "shell/tray.hpp"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "desktop_support.hpp"

namespace shell {
namespace {

using namespace desktop;
using notify_icon::Click;
using notify_icon::MouseButton;
using notify_icon::MouseButtonState;
using notify_icon::TrayIconEvent;

// The pointer is parked here after each test, so no hover state carries into the next one.
const notify_icon::Position far_away{640, 300};

class ShellTrayDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_gtk(); }
  void TearDown() override { move_pointer(far_away); }

  // The icon is a red 32×32 square so docked() can see it on screen. Its callbacks record into
  // this fixture's events and chosen.
  TrayAttributes program_icon() {
    return {
        .id = "pinlet-tray",
        .tooltip = "待办",
        .menu = std::vector<TrayMenuItem>{{"quick-add", "快速添加待办"},
                                          {"show", "显示待办"},
                                          {"quit", "退出"}},
        .icon = TrayImage{red_square(32), 32, 32},
        .title = "shell-tray-test",
        .menu_on_left_click = false,
        .menu_on_right_click = true,
        .on_event = [this](const TrayIconEvent& event) { events.push_back(event); },
        .on_menu = [this](const std::string& id) { chosen.push_back(id); },
    };
  }

  notify_icon::Rect docked(TrayRegistry& tray) {
    std::optional<notify_icon::Rect> rect;
    EXPECT_TRUE(pump_until([&] {
      // Polls until the icon has a rect and the screen pixel at its centre is red, meaning it is
      // drawn. find must succeed, since its result is dereferenced. A timeout yields an empty
      // Rect.
      rect = notify_icon::notify_icon_rect(*tray.find("pinlet-tray"));
      return rect && looks_red(screen_pixel(centre_of(*rect)));
    }));
    return rect.value_or(notify_icon::Rect{});
  }

  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
};

// The menu this process shows now: its items' labels and their centres on the screen.
struct ShownMenu {
  std::vector<std::string> labels;
  std::vector<notify_icon::Position> centres;
};

std::optional<ShownMenu> shown_menu() {
  std::unique_ptr<GList, decltype(&g_list_free)> windows(gtk_window_list_toplevels(),
                                                         g_list_free);
  for (GList* window = windows.get(); window; window = window->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window->data));
    // A menu shows up as a toplevel whose child is a mapped GtkMenu.
    if (!GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
    ShownMenu menu;
    std::unique_ptr<GList, decltype(&g_list_free)> items(
        gtk_container_get_children(GTK_CONTAINER(child)), g_list_free);
    for (GList* item = items.get(); item; item = item->next) {
      auto* widget = GTK_WIDGET(item->data);
      menu.labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
      int x = 0;
      int y = 0;
      gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
      GtkAllocation at;
      gtk_widget_get_allocation(widget, &at);
      // The centre is in root coordinates: window origin plus allocation. Origin (100, 200) with x
      // 0, y 30, width 120, height 24 gives (160, 242).
      menu.centres.push_back({double(x + at.x + at.width / 2), double(y + at.y + at.height / 2)});
    }
    return menu;
  }
  return std::nullopt;
}

TEST_F(ShellTrayDesktop, TheProgramIconReportsClicksOpensItsMenuAndGoesAway) {
  TrayRegistry tray;
  ASSERT_EQ(tray.add(program_icon()), (std::expected<void, std::string>{}));
  const auto rect = docked(tray);
  const auto centre = centre_of(rect);

  move_pointer(centre);
  xdotool({"click", "1"});
  // Waits for at least three events, then collects any later ones for 200 ms, before the last is
  // checked to be the Up click.
  pump_until([&] { return events.size() >= 3; });
  pump_for(200ms);
  EXPECT_EQ(events.back(),
            TrayIconEvent(Click{"pinlet-tray", centre, rect, MouseButton::Left,
                                MouseButtonState::Up}));
  EXPECT_EQ(shown_menu(), std::nullopt) << "a left click opens no menu";

  xdotool({"click", "3"});
  std::optional<ShownMenu> menu;
  // The predicate stores each menu it finds, so menu holds the last one seen.
  ASSERT_TRUE(pump_until([&] { return bool(menu = shown_menu()); }));
  EXPECT_EQ(menu->labels, (std::vector<std::string>{"快速添加待办", "显示待办", "退出"}));
  // Item 1 is "显示待办", whose id is "show".
  move_pointer(menu->centres[1]);
  xdotool({"click", "1"});
  // Waits for both the choice and the menu closing.
  EXPECT_TRUE(pump_until([&] { return !chosen.empty() && !shown_menu(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"show"}));

  EXPECT_TRUE(tray.remove("pinlet-tray"));
  EXPECT_EQ(tray.find("pinlet-tray"), nullptr);
  // Removing an id that is gone reports false.
  EXPECT_FALSE(tray.remove("pinlet-tray"));
  // The icon's X window carries the title as its name, so its absence shows the icon was removed.
  EXPECT_TRUE(pump_until([] { return find_window_named("shell-tray-test") == 0; }));
}

TEST_F(ShellTrayDesktop, AnIconMayBeRemovedFromItsOwnClick) {
  TrayRegistry tray;
  auto attributes = program_icon();
  // The handler removes the icon from inside its own Up callback.
  attributes.on_event = [&](const TrayIconEvent& event) {
    if (const auto* click = std::get_if<Click>(&event);
        click && click->button_state == MouseButtonState::Up) {
      tray.remove(click->id);
    }
  };
  ASSERT_TRUE(tray.add(std::move(attributes)));
  move_pointer(centre_of(docked(tray)));
  // The right button also opens the menu after the click, from the icon just removed.
  xdotool({"click", "3"});
  EXPECT_TRUE(pump_until([&] { return tray.find("pinlet-tray") == nullptr; }));
  pump_for(200ms);
  // The menu the right button would open must not appear for the removed icon.
  EXPECT_EQ(shown_menu(), std::nullopt);
  EXPECT_EQ(find_window_named("shell-tray-test"), 0u);
}

TEST_F(ShellTrayDesktop, RefusesABadImageATakenIdAndOtherThreads) {
  TrayRegistry tray;
  auto bad_image = program_icon();
  // 7 bytes can't be split into 4-byte pixels.
  bad_image.icon = TrayImage{std::vector<std::uint8_t>(7), 1, 1};
  EXPECT_EQ(tray.add(std::move(bad_image)).error(),
            "The length of the `rgba` argument (7) isn't divisible by 4, making it impossible "
            "to interpret as 32bpp RGBA pixels.");
  EXPECT_EQ(tray.find("pinlet-tray"), nullptr);

  ASSERT_TRUE(tray.add(program_icon()));
  // A second add with the same id is refused.
  EXPECT_FALSE(tray.add(program_icon()));

  // The main loop's thread holds the loop, as it does while running it.
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  std::expected<void, std::string> elsewhere;
  // The thread is joined before the context is released, so the add runs while the main thread
  // holds the loop.
  std::thread([&] {
    auto other = program_icon();
    other.id = "other-thread";
    elsewhere = tray.add(std::move(other));
  }).join();
  g_main_context_release(g_main_context_default());
  EXPECT_EQ(elsewhere, std::unexpected(std::string("not on the main thread")));
  EXPECT_EQ(tray.find("other-thread"), nullptr);
}

}  // namespace
}  // namespace shell
