#pragma once
// The icon as a StatusNotifierItem on the session bus, its menu over com.canonical.dbusmenu: the
// road into the trays that show the items a StatusNotifierWatcher collects instead of docking
// windows (KDE Plasma, GNOME's AppIndicator extension, XFCE, and others). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "notify_icon/icon_image.hpp"
#include "notify_icon/tray_event.hpp"

using GDBusConnection = struct _GDBusConnection;
using GtkMenu = struct _GtkMenu;

namespace notify_icon {

inline constexpr const char* status_notifier_watcher = "org.kde.StatusNotifierWatcher";

// What the item shows, read from the icon's own record whenever a host asks; the record
// outlives the item.
struct ItemFields {
  const std::string& id;
  const std::optional<std::string>& title;
  const std::optional<std::string>& tooltip;
  const std::optional<SharedIcon>& icon;
  GtkMenu* const& menu;
  // The host's Activate (left), SecondaryActivate (middle) and ContextMenu (right), at the
  // pointer's place as the host gives it.
  std::function<void(MouseButton, Position)> on_click;
};

struct StatusNotifierItem;

struct DropItem {
  void operator()(StatusNotifierItem* item) const;
};

// Dropping it takes the item off the bus, and with it out of every host.
using PublishedItem = std::unique_ptr<StatusNotifierItem, DropItem>;

// Exports the item and its menu, takes a bus name of its own and registers with the watcher
// once the name is held; none when the bus refuses the item (another icon of this process
// holds its object path).
PublishedItem publish_item(GDBusConnection* bus, ItemFields fields, std::uint32_t internal_id);

enum class ItemChange { Icon, Title, ToolTip, Menu };

// Tells the hosts what changed in the icon's record, so that they read it again.
void announce(StatusNotifierItem& item, ItemChange change);

}  // namespace notify_icon
