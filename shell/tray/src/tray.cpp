/*
 * Builds tray icons from TrayAttributes through the notify_icon component and keeps them in a map
 * keyed by id. The constructor installs one event handler that routes each event by its icon id to
 * that entry's on_event. Each menu item carries its own id as widget data and calls the entry's
 * heap-held on_menu.
 */
#include "shell/tray.hpp"

#include <utility>
#include <variant>

#include <gtk/gtk.h>

namespace shell {
namespace {

// Key under which each menu item widget keeps its own copy of the item id, released with g_free
// along with the widget.
constexpr const char* item_id_key = "shell-tray-item-id";

// The main loop's context can only be taken by the thread that runs it.
bool on_main_thread() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return false;
  g_main_context_release(context);
  return true;
}

void on_item_activated(GtkMenuItem* item, gpointer user_data) {
  // user_data is the callback owned by the entry's unique_ptr, so its address survives the Entry
  // being moved into the map.
  const auto& on_menu = *static_cast<const TrayMenuCallback*>(user_data);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
  // An empty callback or a widget without the id key ends here with nothing called.
  if (on_menu && id) on_menu(id);
}

notify_icon::ContextMenu build_menu(const std::vector<TrayMenuItem>& items,
                                    TrayMenuCallback& on_menu) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(widget), item_id_key, g_strdup(item.id.c_str()), g_free);
    gtk_widget_set_sensitive(widget, item.enabled);
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activated), &on_menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return notify_icon::ContextMenu(GTK_MENU(menu));
}

const std::string& event_icon_id(const notify_icon::TrayIconEvent& event) {
  // Each event alternative is read for its id field.
  return std::visit([](const auto& e) -> const std::string& { return e.id; }, event);
}

}  // namespace

TrayRegistry::TrayRegistry() {
  // The handler captures this, so the registry must not move; copying is deleted and the
  // destructor resets the handler.
  notify_icon::set_tray_event_handler([this](const auto& event) { route(event); });
}

TrayRegistry::~TrayRegistry() {
  icons_.clear();
  notify_icon::set_tray_event_handler({});
}

std::expected<void, std::string> TrayRegistry::add(TrayAttributes attributes) {
  if (!on_main_thread()) {
    return std::unexpected(to_string(
        notify_icon::TrayIconError{notify_icon::TrayIconError::Kind::NotMainThread, {}}));
  }
  // The duplicate id is refused before any image or menu is made.
  if (icons_.contains(attributes.id)) {
    return std::unexpected("a tray icon with the id " + attributes.id + " exists already");
  }
  std::optional<notify_icon::SharedIcon> image;
  if (attributes.icon) {
    auto made = notify_icon::rgba_to_icon(attributes.icon->rgba, attributes.icon->width,
                                          attributes.icon->height);
    if (!made) return std::unexpected(std::move(made.error()));
    image = std::move(*made);
  }
  // Allocated before build_menu because every item's signal keeps this address.
  auto on_menu = std::make_unique<TrayMenuCallback>(std::move(attributes.on_menu));
  notify_icon::TrayIconConfig config{
      .id = attributes.id,
      .tooltip = std::move(attributes.tooltip),
      .menu = attributes.menu.transform(
          [&](const auto& items) { return build_menu(items, *on_menu); }),
      .icon = std::move(image),
      .title = std::move(attributes.title),
      .menu_on_left_click = attributes.menu_on_left_click,
      .menu_on_right_click = attributes.menu_on_right_click,
  };
  auto icon = notify_icon::create_tray_window(std::move(config));
  // On failure nothing is stored and on_menu is freed here.
  if (!icon) return std::unexpected(to_string(icon.error()));
  icons_.emplace(std::move(attributes.id),
                 Entry{std::move(on_menu), std::move(attributes.on_event), std::move(*icon)});
  return {};
}

notify_icon::TrayIcon* TrayRegistry::find(std::string_view id) {
  const auto found = icons_.find(id);
  // std::map nodes do not move, so the pointer stays valid until that id is removed.
  return found == icons_.end() ? nullptr : &found->second.icon;
}

bool TrayRegistry::remove(std::string_view id) {
  const auto found = icons_.find(id);
  if (found == icons_.end()) return false;
  icons_.erase(found);
  return true;
}

void TrayRegistry::route(const notify_icon::TrayIconEvent& event) {
  const auto found = icons_.find(event_icon_id(event));
  // Events for unknown or removed ids, or for icons without on_event, are dropped.
  if (found == icons_.end() || !found->second.on_event) return;
  // A copy: the callback may remove its own icon.
  const TrayEventCallback on_event = found->second.on_event;
  on_event(event);
}

}  // namespace shell
