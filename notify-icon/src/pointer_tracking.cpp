/*
 * A state machine behind the icon's Enter, Move and Leave events, free of any display. Motion
 * reports and periodic leave checks share one PointerState, which stays entered from the first
 * report until a check finds the cursor outside the icon.
 */
#include "notify_icon/pointer_tracking.hpp"

#include <utility>

namespace notify_icon {

PointerReport track_pointer_move(PointerState& state, Position cursor) {
  if (!state.entered) {
    state.entered = true;
    // Kept so that a pointer which leaves without moving again still gets its Leave.
    state.last_position = cursor;
    return PointerReport::Enter;
  }
  // A repeated position, such as (10,10) after (10,10), yields Nothing; (11,10) would be a Move.
  if (state.last_position == cursor) return PointerReport::Nothing;
  state.last_position = cursor;
  return PointerReport::Move;
}

LeaveCheck check_pointer_left(PointerState& state, Position cursor, const Rect& icon) {
  // Nothing has entered: stop checking and send nothing.
  if (!state.entered || !state.last_position) return {};
  if (rect_contains(icon, cursor)) return {.keep_checking = true, .leave_at = std::nullopt};
  state.entered = false;
  auto leave_at = std::exchange(state.last_position, std::nullopt);
  return {.keep_checking = false, .leave_at = leave_at};
}

// For example, x from 100 with width 24 covers 100 up to, but not including, 124.
bool rect_contains(const Rect& rect, Position point) {
  return rect.position.x <= point.x && point.x < rect.position.x + rect.size.width &&
         rect.position.y <= point.y && point.y < rect.position.y + rect.size.height;
}

bool opens_menu(const MenuSwitches& switches, MouseButton button, MouseButtonState state) {
  if (state != MouseButtonState::Up) return false;
  switch (button) {
    case MouseButton::Left: return switches.on_left_click;
    case MouseButton::Right: return switches.on_right_click;
    case MouseButton::Middle: return false;
  }
  return false;
}

}  // namespace notify_icon
