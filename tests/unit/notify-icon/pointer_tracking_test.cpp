/*
 * Tests the pure pointer logic behind tray icon events. track_pointer_move reports Enter, Move or
 * Nothing and records the last position in PointerState. check_pointer_left polls the pointer
 * against the icon rectangle and reports a Leave once, at the last tracked position. After that
 * the state is reset, so the next move is an Enter again. rect_contains and opens_menu are checked
 * on their own.
 */
#include "notify_icon/pointer_tracking.hpp"

#include <gtest/gtest.h>

namespace notify_icon {
namespace {

// A 22×22 icon at (100, 770); it holds x 100–121 and y 770–791.
const Rect icon{{100, 770}, {22, 22}};
const Position inside{105, 775};
const Position outside{600, 400};

TEST(PointerTracking, FirstMoveEntersLaterMovesToANewPlaceMove) {
  PointerState state;
  EXPECT_EQ(track_pointer_move(state, inside), PointerReport::Enter);
  // A move to the same position reports nothing; only a change of x or y reports Move.
  EXPECT_EQ(track_pointer_move(state, inside), PointerReport::Nothing);
  EXPECT_EQ(track_pointer_move(state, {106, 775}), PointerReport::Move);
  EXPECT_EQ(track_pointer_move(state, {106, 775}), PointerReport::Nothing);
  EXPECT_EQ(track_pointer_move(state, {106, 776}), PointerReport::Move);
}

TEST(PointerTracking, LeavesOnceWithTheLastPositionSeenOverTheIcon) {
  PointerState state;
  track_pointer_move(state, inside);
  track_pointer_move(state, {110, 780});

  // While the pointer is over the icon, polling goes on and no Leave is reported.
  const LeaveCheck resting = check_pointer_left(state, {110, 780}, icon);
  EXPECT_TRUE(resting.keep_checking);
  EXPECT_FALSE(resting.leave_at);
  // Resting over the icon for a while must not lose the position the Leave reports.
  check_pointer_left(state, {110, 780}, icon);

  const LeaveCheck left = check_pointer_left(state, outside, icon);
  EXPECT_FALSE(left.keep_checking);
  // The Leave reports the last position tracked by a move, (110, 780), not the outside position
  // that was polled.
  EXPECT_EQ(left.leave_at, (Position{110, 780}));

  const LeaveCheck again = check_pointer_left(state, outside, icon);
  EXPECT_FALSE(again.keep_checking);
  EXPECT_FALSE(again.leave_at);
  EXPECT_EQ(track_pointer_move(state, inside), PointerReport::Enter);
}

TEST(PointerTracking, LeavesAfterAnEnterWithoutAnyMove) {
  PointerState state;
  track_pointer_move(state, inside);
  // With no Move after the Enter, the Leave uses the Enter's position.
  EXPECT_EQ(check_pointer_left(state, outside, icon).leave_at, inside);
}

TEST(PointerTracking, RectExcludesItsRightAndBottomEdges) {
  EXPECT_TRUE(rect_contains(icon, {100, 770}));
  EXPECT_TRUE(rect_contains(icon, {121, 791}));
  EXPECT_FALSE(rect_contains(icon, {122, 780}));
  EXPECT_FALSE(rect_contains(icon, {110, 792}));
  EXPECT_FALSE(rect_contains(icon, {99, 780}));
}

TEST(PointerTracking, MenuOpensOnReleaseOfASwitchedOnButton) {
  struct Case {
    MenuSwitches switches;
    MouseButton button;
    MouseButtonState state;
    bool opens;
  };
  // The menu opens only when a button is released and its switch is on; the middle button never
  // opens it.
  const Case cases[] = {
      {{true, true}, MouseButton::Left, MouseButtonState::Up, true},
      {{false, true}, MouseButton::Left, MouseButtonState::Up, false},
      {{false, true}, MouseButton::Right, MouseButtonState::Up, true},
      {{true, false}, MouseButton::Right, MouseButtonState::Up, false},
      {{true, true}, MouseButton::Right, MouseButtonState::Down, false},
      {{true, true}, MouseButton::Middle, MouseButtonState::Up, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(opens_menu(c.switches, c.button, c.state), c.opens)
        << int(c.button) << " left " << c.switches.on_left_click << " right "
        << c.switches.on_right_click;
  }
}

}  // namespace
}  // namespace notify_icon
