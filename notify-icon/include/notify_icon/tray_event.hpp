#pragma once
// The tray icon's mouse events and the process-wide road they take to whoever listens.

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace notify_icon {

// Root-window coordinates in physical pixels.
struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Position position;
  Size size;
  bool operator==(const Rect&) const = default;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct Click {
  std::string id;
  Position position;
  Rect rect;
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
  bool operator==(const Click&) const = default;
};

struct DoubleClick {
  std::string id;
  Position position;
  Rect rect;
  MouseButton button = MouseButton::Left;
  bool operator==(const DoubleClick&) const = default;
};

struct Enter {
  std::string id;
  Position position;
  Rect rect;
  bool operator==(const Enter&) const = default;
};

struct Move {
  std::string id;
  Position position;
  Rect rect;
  bool operator==(const Move&) const = default;
};

// position: where the pointer was last seen over the icon.
struct Leave {
  std::string id;
  Position position;
  Rect rect;
  bool operator==(const Leave&) const = default;
};

using TrayIconEvent = std::variant<Click, DoubleClick, Enter, Move, Leave>;

using TrayEventHandler = std::function<void(const TrayIconEvent&)>;

// Hands the event to the installed handler, synchronously; without one it waits in a queue.
void send_tray_event(TrayIconEvent event);

// An empty handler uninstalls; events sent afterwards queue up again.
void set_tray_event_handler(TrayEventHandler handler);

// Takes every queued event, oldest first.
std::vector<TrayIconEvent> take_queued_tray_events();

}  // namespace notify_icon
