// The tray icon where a StatusNotifierWatcher runs on the session bus: an item read and driven
// over the bus as a host does, handed to the XEmbed tray while no watcher runs.

#include "notify_icon/tray_icon.hpp"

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
using ::testing::ElementsAre;

// The item interface; each item is read at /StatusNotifierItem.
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
// The menu interface, reached at the object path that the item's Menu property gives.
constexpr const char* menu_interface = "com.canonical.dbusmenu";

class StatusNotifierDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_gtk(); }

  void SetUp() override {
    // The handler is set before the watcher starts, so events from registration onward are
    // recorded.
    set_tray_event_handler([this](const TrayIconEvent& event) { events.push_back(event); });
    watcher = start_watcher();
  }

  void TearDown() override {
    // A test may have stopped the watcher and set this to 0, and then it isn't stopped twice.
    if (watcher) stop_watcher(watcher);
    // The handler captures this, so it is cleared before the fixture goes away.
    set_tray_event_handler({});
  }

  // A menu whose items count their activations in `chosen`.
  ContextMenu menu(const std::vector<std::string>& labels) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& label : labels) {
      GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
      // Unary + turns the captureless lambda into a function pointer for G_CALLBACK. chosen is
      // passed as user data.
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer chosen) {
                         static_cast<std::vector<std::string>*>(chosen)->push_back(
                             gtk_menu_item_get_label(item));
                       }),
                       &chosen);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    return ContextMenu(GTK_MENU(menu));
  }

  TrayIconConfig config() {
    TrayIconConfig config;
    config.id = "test-tray";
    config.tooltip = "待办";
    // value() throws when the conversion fails.
    config.icon = rgba_to_icon(red_square(16), 16, 16).value();
    config.title = "item-test";
    config.menu = menu({"快速添加待办", "退出"});
    config.menu_on_left_click = false;
    return config;
  }

  // The one item the watcher holds, once it has registered.
  static std::string registered() {
    std::vector<std::string> items;
    // Waits for exactly one registered item. Returns "" on timeout.
    EXPECT_TRUE(pump_until([&] { return (items = registered_items()).size() == 1; }))
        << "the icon did not register with the watcher";
    return items.empty() ? "" : items.front();
  }

  static std::string text(const std::string& item, const char* property) {
    GVariant* value = bus_property(item.c_str(), "/StatusNotifierItem", item_interface, property);
    // "(none)" makes a failed read show up plainly in a comparison.
    if (!value) return "(none)";
    std::string read = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return read;
  }

  struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> first_pixel;  // alpha, red, green, blue
  };

  static std::vector<Pixmap> pixmaps(const std::string& item) {
    GVariant* value = bus_property(item.c_str(), "/StatusNotifierItem", item_interface, "IconPixmap");
    std::vector<Pixmap> read;
    if (!value) return read;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    Pixmap pixmap;
    GVariant* bytes = nullptr;
    // IconPixmap is a(iiay). Up to 4 leading bytes of each image are kept, and the reused pixmap
    // gets first_pixel reassigned each round.
    while (g_variant_iter_next(&iter, "(ii@ay)", &pixmap.width, &pixmap.height, &bytes)) {
      gsize size = 0;
      const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
      pixmap.first_pixel.assign(data, data + std::min<gsize>(size, 4));
      read.push_back(pixmap);
      g_variant_unref(bytes);
    }
    g_variant_unref(value);
    return read;
  }

  // The menu's items as a host reads them: (id, label) in order.
  static std::vector<std::pair<int, std::string>> menu_items(const std::string& item) {
    GVariant* menu_path = bus_property(item.c_str(), "/StatusNotifierItem", item_interface, "Menu");
    if (!menu_path) return {};
    const std::string path = g_variant_get_string(menu_path, nullptr);
    g_variant_unref(menu_path);
    GVariant* layout = bus_call(item.c_str(), path.c_str(), menu_interface, "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!layout) return {};
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(layout, "(u@(ia{sv}av))", &revision, &root);
    // Child 2 of the root tuple (ia{sv}av) is its array of child variants.
    GVariant* children = g_variant_get_child_value(root, 2);
    std::vector<std::pair<int, std::string>> items;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* child = g_variant_get_child_value(children, i);
      GVariant* entry = g_variant_get_variant(child);
      gint32 id = 0;
      GVariant* properties = nullptr;
      g_variant_get(entry, "(i@a{sv}@av)", &id, &properties, nullptr);
      const gchar* label = "";
      // A missing label leaves "".
      g_variant_lookup(properties, "label", "&s", &label);
      items.emplace_back(id, label);
      g_variant_unref(properties);
      g_variant_unref(entry);
      g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return items;
  }

  static void choose(const std::string& item, int id) {
    GVariant* menu_path = bus_property(item.c_str(), "/StatusNotifierItem", item_interface, "Menu");
    ASSERT_TRUE(menu_path);
    const std::string path = g_variant_get_string(menu_path, nullptr);
    g_variant_unref(menu_path);
    GVariant* done = bus_call(item.c_str(), path.c_str(), menu_interface, "Event",
                              g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_TRUE(done);
    g_variant_unref(done);
  }

  GPid watcher = 0;
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
};

TEST_F(StatusNotifierDesktop, IsAnItemWithItsPictureTooltipAndMenuAndReportsActivations) {
  TrayIcon icon = create_tray_window(config()).value();
  const std::string item = registered();
  // A registered item shouldn't also have an X window named after its title.
  EXPECT_EQ(find_window_named("item-test"), 0u) << "docked into the XEmbed tray as well";

  EXPECT_EQ(text(item, "Id"), "test-tray");
  EXPECT_EQ(text(item, "Title"), "item-test");
  GVariant* tooltip = bus_property(item.c_str(), "/StatusNotifierItem", item_interface, "ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* tooltip_title = nullptr;
  // ToolTip is (icon name, pixmaps, title, text), and the title carries the tooltip string.
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &tooltip_title, nullptr);
  EXPECT_STREQ(tooltip_title, "待办");
  g_variant_unref(tooltip);
  const auto pictures = pixmaps(item);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].width, 16);
  // Pixels come back as ARGB: opaque red RGBA (255, 0, 0, 255) reads as (255, 255, 0, 0).
  EXPECT_THAT(pictures[0].first_pixel, ElementsAre(255, 255, 0, 0));

  const auto items = menu_items(item);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].second, "快速添加待办");
  EXPECT_EQ(items[1].second, "退出");
  choose(item, items[1].first);
  EXPECT_TRUE(pump_until([&] { return !chosen.empty(); }));
  EXPECT_THAT(chosen, ElementsAre("退出"));

  // The host's activation is a left click at the place it gives; the menu stays shut, being
  // the host's to show.
  GVariant* done = bus_call(item.c_str(), "/StatusNotifierItem", item_interface, "Activate",
                            g_variant_new("(ii)", 1250, 780));
  ASSERT_TRUE(done);
  g_variant_unref(done);
  const Position at{1250, 780};
  const Rect place{at, {}};
  EXPECT_TRUE(pump_until([&] { return events.size() >= 2; }));
  // Each activation reports Down then Up, at the given point with a zero-size rect.
  EXPECT_EQ(events, (std::vector<TrayIconEvent>{
                        Click{"test-tray", at, place, MouseButton::Left, MouseButtonState::Down},
                        Click{"test-tray", at, place, MouseButton::Left, MouseButtonState::Up}}));
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(icon.menu->menu())));
}

TEST_F(StatusNotifierDesktop, ItsSettersReachTheHosts) {
  TrayIcon icon = create_tray_window(config()).value();
  const std::string item = registered();

  set_tray_title(icon, "新标题");
  EXPECT_EQ(text(item, "Title"), "新标题");
  set_tray_title(icon, std::nullopt);
  // With no title set, the Title property falls back to the tooltip.
  EXPECT_EQ(text(item, "Title"), "待办") << "without a title, the tooltip names the item";

  std::vector<std::uint8_t> blue;
  // Blue at half alpha. RGBA (0, 0, 255, 128) should read back as ARGB (128, 0, 0, 255).
  for (int i = 0; i < 8 * 8; ++i) blue.insert(blue.end(), {0, 0, 255, 128});
  set_notify_icon_image(icon, rgba_to_icon(blue, 8, 8).value());
  auto pictures = pixmaps(item);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].width, 8);
  EXPECT_THAT(pictures[0].first_pixel, ElementsAre(128, 0, 0, 255));
  set_notify_icon_image(icon, std::nullopt);
  // With no image, IconPixmap has no entries.
  EXPECT_TRUE(pixmaps(item).empty());

  set_tray_menu(icon, menu({"显示待办"}));
  std::vector<std::pair<int, std::string>> items;
  // The menu change is polled for, because it may reach the bus later.
  EXPECT_TRUE(pump_until([&] { return (items = menu_items(item)).size() == 1; }));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].second, "显示待办");
  set_tray_menu(icon, std::nullopt);
  EXPECT_TRUE(pump_until([&] { return menu_items(item).empty(); }));
}

TEST_F(StatusNotifierDesktop, MovesToTheXEmbedTrayWhileNoWatcherRunsAndBackWhenOneStarts) {
  TrayIcon icon = create_tray_window(config()).value();
  registered();

  // exchange sets watcher to 0 so TearDown won't stop it again.
  stop_watcher(std::exchange(watcher, 0));
  // With no watcher, the icon is expected to dock into the XEmbed tray and get a rect.
  EXPECT_TRUE(pump_until([&] { return notify_icon_rect(icon).has_value(); }))
      << "not docked into the XEmbed tray";

  watcher = start_watcher();
  registered();
  EXPECT_TRUE(pump_until([&] { return find_window_named("item-test") == 0; }))
      << "still docked into the XEmbed tray";

  set_tray_visible(icon, false);
  // Hiding the icon unregisters it from the watcher, and showing it registers it again.
  EXPECT_TRUE(pump_until([] { return registered_items().empty(); }));
  set_tray_visible(icon, true);
  registered();
}

}  // namespace
}  // namespace notify_icon
