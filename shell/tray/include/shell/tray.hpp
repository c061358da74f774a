#pragma once
// The shell's tray layer: icons made from plain attributes, kept by id, with each icon's mouse
// events and menu choices handed to that icon's own callbacks.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify_icon/tray_icon.hpp"

namespace shell {

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

// Straight RGBA, four bytes a pixel, rows top to bottom.
struct TrayImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

using TrayEventCallback = std::function<void(const notify_icon::TrayIconEvent&)>;
using TrayMenuCallback = std::function<void(const std::string& item_id)>;

struct TrayAttributes {
  std::string id;
  std::optional<std::string> tooltip;
  std::optional<std::vector<TrayMenuItem>> menu;
  std::optional<TrayImage> icon;
  std::optional<std::string> title;
  bool menu_on_left_click = true;
  bool menu_on_right_click = true;
  TrayEventCallback on_event;
  TrayMenuCallback on_menu;
};

// Owns the application's tray icons. One registry per process: it is the icons' event listener
// for as long as it lives. Main thread only.
class TrayRegistry {
 public:
  TrayRegistry();
  TrayRegistry(const TrayRegistry&) = delete;
  TrayRegistry& operator=(const TrayRegistry&) = delete;
  ~TrayRegistry();

  // Fails with the component's or the image's error text; an id in use is refused.
  std::expected<void, std::string> add(TrayAttributes attributes);
  notify_icon::TrayIcon* find(std::string_view id);
  // Takes the icon out of the tray; false when there was none with that id.
  bool remove(std::string_view id);

 private:
  struct Entry {
    std::unique_ptr<TrayMenuCallback> on_menu;  // the menu's items point here
    TrayEventCallback on_event;
    notify_icon::TrayIcon icon;
  };
  void route(const notify_icon::TrayIconEvent& event);

  std::map<std::string, Entry, std::less<>> icons_;
};

}  // namespace shell
