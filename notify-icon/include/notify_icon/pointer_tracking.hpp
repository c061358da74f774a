#pragma once
// Which mouse event a pointer report over the icon makes, kept apart from X so the ordering
// rules can be checked without a display.

#include <optional>

#include "notify_icon/tray_event.hpp"

namespace notify_icon {

struct PointerState {
  bool entered = false;                   // an Enter was sent and no Leave yet
  std::optional<Position> last_position;  // where the pointer was last seen over the icon
};

enum class PointerReport { Nothing, Enter, Move };

// The first report over the icon enters; later ones move, unless the pointer stayed put.
// Enter and Move both (re)start the leave check.
PointerReport track_pointer_move(PointerState& state, Position cursor);

struct LeaveCheck {
  bool keep_checking = false;
  std::optional<Position> leave_at;  // set once the pointer has left: send Leave with it
};

// One tick of the leave check, with the cursor and the icon's rectangle read just now.
LeaveCheck check_pointer_left(PointerState& state, Position cursor, const Rect& icon);

// Half-open: the right and bottom edges lie outside.
bool rect_contains(const Rect& rect, Position point);

struct MenuSwitches {
  bool on_left_click = true;
  bool on_right_click = true;
};

// The pop-up menu follows a release of a button whose switch is on.
bool opens_menu(const MenuSwitches& switches, MouseButton button, MouseButtonState state);

}  // namespace notify_icon
