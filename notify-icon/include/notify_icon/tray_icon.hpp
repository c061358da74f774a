#pragma once
// One icon in the desktop's system tray (the freedesktop system-tray protocol over XEmbed):
// its image, tooltip, pop-up menu and visibility, re-docked whenever a tray (re)starts.
// Everything here runs on the main thread, where the GTK main loop dispatches the icon's events.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "notify_icon/icon_image.hpp"
#include "notify_icon/tray_event.hpp"

using GtkMenu = struct _GtkMenu;

namespace notify_icon {

// Owns a pop-up menu; the menu's items carry their own activate handlers.
class ContextMenu {
 public:
  // Sinks the floating reference of a new menu.
  explicit ContextMenu(GtkMenu* menu);
  ContextMenu(ContextMenu&& other) noexcept;
  ContextMenu& operator=(ContextMenu&& other) noexcept;
  ~ContextMenu();

  GtkMenu* menu() const { return menu_; }

 private:
  GtkMenu* menu_;
};

struct TrayIconError {
  enum class Kind { NotMainThread, OsError };
  Kind kind = Kind::OsError;
  std::string os_message;  // for OsError
};

std::string to_string(const TrayIconError& error);

struct TrayIconConfig {
  std::string id;
  std::optional<std::string> tooltip;
  std::optional<ContextMenu> menu;
  std::optional<SharedIcon> icon;
  std::optional<std::string> title;  // the icon window's name
  bool menu_on_left_click = true;
  bool menu_on_right_click = true;
};

struct TrayWindowData;

struct DropIconWindow {
  void operator()(TrayWindowData* data) const;
};

// The handle the caller keeps; dropping it removes the icon from the tray.
struct TrayIcon {
  std::optional<ContextMenu> menu;  // declared first so that it outlives the window
  std::unique_ptr<TrayWindowData, DropIconWindow> window;
  std::uint32_t internal_id = 0;
};

// Docks at once when a tray runs; otherwise the icon waits for one to start.
std::expected<TrayIcon, TrayIconError> create_tray_window(TrayIconConfig config);

void set_notify_icon_image(TrayIcon& icon, std::optional<SharedIcon> image);
void set_tray_menu(TrayIcon& icon, std::optional<ContextMenu> menu);
void set_tray_tooltip(TrayIcon& icon, std::optional<std::string> tooltip);
void set_tray_title(TrayIcon& icon, std::optional<std::string> title);
void set_tray_visible(TrayIcon& icon, bool visible);
void set_show_menu_on_left_click(TrayIcon& icon, bool on);
void set_show_menu_on_right_click(TrayIcon& icon, bool on);

// The icon's rectangle in root coordinates (physical pixels) while it sits in a tray.
std::optional<Rect> notify_icon_rect(const TrayIcon& icon);

}  // namespace notify_icon
