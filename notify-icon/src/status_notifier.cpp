/*
 * Publishes one tray icon as a D-Bus object at a fixed path under a bus name of its own.
 * Properties are read from the borrowed ItemFields whenever a host asks, so a change needs only an
 * announce. Host method calls become on_click calls. The pop-up menu is mirrored as a dbusmenu
 * tree whose entries activate the original GTK items. publish_item registers the object, builds
 * the menu server and layout, then takes the name, and registration with the watcher follows once
 * the name is held. DropItem undoes these steps in reverse.
 */
#include "status_notifier.hpp"

#include <string>
#include <unistd.h>
#include <utility>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace notify_icon {
namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* gtk_item_key = "notify-icon-gtk-item";

// The interface as the object registration sees it; get_property and call_method are reached only
// for the members declared here.
constexpr const char* item_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
  // Parsed on first use and kept for the process; its single interface is the item interface.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_introspection, nullptr);
  return node->interfaces[0];
}

}  // namespace

// One published item: the fields it reads, its own bus reference, the name it owns, and the ids
// and menu server that DropItem releases.
struct StatusNotifierItem {
  ItemFields fields;
  GDBusConnection* bus = nullptr;  // a reference of its own
  std::string bus_name;
  guint object_id = 0;
  guint name_id = 0;
  DbusmenuServer* menu = nullptr;
};

namespace {

// The straight RGBA picture as the protocol's ARGB32 in network byte order, one size: the
// host scales it to its own.
GVariant* pixmaps(const std::optional<SharedIcon>& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (icon) {
    GdkPixbuf* pixbuf = icon->pixbuf();
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    std::string argb;
    argb.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const guchar* pixel = pixels + y * stride + x * channels;
        // Each pixel becomes alpha, then red, green and blue; a pixbuf without an alpha channel
        // counts as opaque.
        argb += char(channels == 4 ? pixel[3] : 0xFF);
        argb.append(reinterpret_cast<const char*>(pixel), 3);
      }
    }
    // One (width, height, bytes) entry; with no icon the array stays empty.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&list);
}

std::string title_of(const ItemFields& fields) {
  // Title first, then tooltip, then id: with no title and the tooltip "Sync", hosts see "Sync".
  return fields.title.value_or(fields.tooltip.value_or(fields.id));
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                       GError**, gpointer user_data) {
  const auto& fields = static_cast<const StatusNotifierItem*>(user_data)->fields;
  const std::string property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(fields.id.c_str());
  if (property == "Title") return g_variant_new_string(title_of(fields).c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  // No themed icon name is given, so hosts take the picture from IconPixmap.
  if (property == "IconName") return g_variant_new_string("");
  if (property == "IconPixmap") return pixmaps(fields.icon);
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(menu_path);
  // The tooltip text fills the tooltip's title slot, with no icon name, no pixmaps and an empty
  // body.
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(std::nullopt),
                         fields.tooltip.value_or("").c_str(), "");
  }
  return nullptr;
}

void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  const auto& fields = static_cast<const StatusNotifierItem*>(user_data)->fields;
  const std::string name = method;
  // Scroll, and any method other than the three activations, gets an empty reply and causes no
  // click.
  std::optional<MouseButton> button;
  if (name == "Activate") button = MouseButton::Left;
  if (name == "SecondaryActivate") button = MouseButton::Middle;
  if (name == "ContextMenu") button = MouseButton::Right;
  gint32 x = 0;
  gint32 y = 0;
  if (button) g_variant_get(parameters, "(ii)", &x, &y);
  // Answered first: the click's listener may drop the icon, and the item with it.
  const auto on_click = fields.on_click;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Runs the copy taken above, so the call does not read from the item the listener may free.
  if (button) on_click(*button, Position{double(x), double(y)});
}

void on_menu_item_activated(DbusmenuMenuitem* item, guint, gpointer) {
  // The GTK item that menu_layout stored on this bus item; activating it emits its activate
  // signal.
  auto* gtk_item = static_cast<GtkMenuItem*>(g_object_get_data(G_OBJECT(item), gtk_item_key));
  if (gtk_item) gtk_menu_item_activate(gtk_item);
}

// The pop-up menu's items as the bus carries them; choosing one activates the item itself, so
// that its own handlers run as after a click in the pop-up menu.
DbusmenuMenuitem* menu_layout(GtkMenu* menu) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  // With no menu, the root stays empty, so the server still has a layout.
  if (!menu) return root;
  std::unique_ptr<GList, decltype(&g_list_free)> children(
      gtk_container_get_children(GTK_CONTAINER(menu)), g_list_free);
  // Only the menu's direct children that are menu items are mirrored, in order, each with its
  // label, sensitivity and visibility as they stand now.
  for (GList* child = children.get(); child; child = child->next) {
    if (!GTK_IS_MENU_ITEM(child->data)) continue;
    auto* gtk_item = GTK_MENU_ITEM(child->data);
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    const gchar* label = gtk_menu_item_get_label(gtk_item);
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label ? label : "");
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED,
                                        gtk_widget_get_sensitive(GTK_WIDGET(gtk_item)));
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE,
                                        gtk_widget_get_visible(GTK_WIDGET(gtk_item)));
    // The bus item holds its own reference to the GTK item and drops it when the bus item is
    // finalized.
    g_object_set_data_full(G_OBJECT(item), gtk_item_key, g_object_ref(gtk_item), g_object_unref);
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                     G_CALLBACK(on_menu_item_activated), nullptr);
    dbusmenu_menuitem_child_append(root, item);
    // The parent now holds the child; this drops the reference from dbusmenu_menuitem_new.
    g_object_unref(item);
  }
  return root;
}

void set_menu_layout(StatusNotifierItem& item) {
  DbusmenuMenuitem* root = menu_layout(item.fields.menu);
  dbusmenu_server_set_root(item.menu, root);
  g_object_unref(root);
}

void on_name_acquired(GDBusConnection* bus, const gchar* name, gpointer) {
  // Runs once the item's bus name is held and asks the watcher to list the item under that name;
  // the reply is not awaited.
  g_dbus_connection_call(bus, status_notifier_watcher, "/StatusNotifierWatcher",
                         status_notifier_watcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void emit(const StatusNotifierItem& item, const char* signal) {
  // With no destination, the signal goes to every listener on the bus.
  g_dbus_connection_emit_signal(item.bus, nullptr, item_path, item_interface, signal, nullptr,
                                nullptr);
}

}  // namespace

void DropItem::operator()(StatusNotifierItem* item) const {
  // Runs in reverse of publish_item: the name goes first, so the watcher loses the item, then the
  // object whose vtable holds the item pointer, and only then is the memory freed.
  if (item->name_id) g_bus_unown_name(item->name_id);
  if (item->object_id) g_dbus_connection_unregister_object(item->bus, item->object_id);
  if (item->menu) g_object_unref(item->menu);
  g_object_unref(item->bus);
  std::default_delete<StatusNotifierItem>()(item);
}

// Each name joins the process id and the icon's internal id, so that icons of one process differ:
// pid 4242 and icon 3 give org.kde.StatusNotifierItem-4242-3.
PublishedItem publish_item(GDBusConnection* bus, ItemFields fields, std::uint32_t internal_id) {
  // Adopted by the dropper, which takes the item off the bus before freeing it.
  PublishedItem item(std::make_unique<StatusNotifierItem>(StatusNotifierItem{
      .fields = std::move(fields),
      .bus = G_DBUS_CONNECTION(g_object_ref(bus)),
      .bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                  std::to_string(internal_id),
  }).release());
  // Calls and property reads on the object receive the item as user data; there is no property
  // setter.
  static const GDBusInterfaceVTable vtable{call_method, get_property, nullptr, {}};
  item->object_id = g_dbus_connection_register_object(bus, item_path, item_interface_info(),
                                                      &vtable, item.get(), nullptr, nullptr);
  // On refusal the item is dropped with no ids and no menu, so the dropper only releases the bus
  // reference.
  if (!item->object_id) return nullptr;
  item->menu = dbusmenu_server_new(menu_path);
  // The layout is in place before the name is taken and registration can start.
  set_menu_layout(*item);
  item->name_id = g_bus_own_name_on_connection(bus, item->bus_name.c_str(),
                                               G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                                               nullptr, nullptr, nullptr);
  return item;
}

void announce(StatusNotifierItem& item, ItemChange change) {
  switch (change) {
    case ItemChange::Icon: emit(item, "NewIcon"); break;
    case ItemChange::Title: emit(item, "NewTitle"); break;
    case ItemChange::ToolTip: emit(item, "NewToolTip"); break;
    // The menu has no item signal; instead the layout is rebuilt from the current GTK menu and
    // handed to the server.
    case ItemChange::Menu: set_menu_layout(item); break;
  }
}

}  // namespace notify_icon
