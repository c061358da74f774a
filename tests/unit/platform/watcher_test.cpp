#include <gtest/gtest.h>

#include "fake_window_system.hpp"
#include "platform/window_watcher.hpp"

namespace pinlet::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindowSystem;

// The 96-DPI strip at the right edge of a 1280 x 770 work area.
constexpr Rect exact_strip{1224, 100, 1282, 780};

struct Watcher {
  FakeWindowSystem window;
  WindowPolicyFlags flags;
  WatcherState state;
  WatcherClock::time_point now{};

  Watcher() {
    window.outer = {800, 100, 1280, 780};  // docked and expanded
    window.pointer = {900, 400};           // inside
  }
  WatcherOutcome look() { return watcher_look(window, flags, state, now); }
  WatcherEvent event() { return look().event; }
  // Looks again each time a look asks for it, until something is placed; the time that took.
  std::optional<std::chrono::milliseconds> time_until_placed() {
    const auto began = now;
    for (int n = 0; n < 100 && window.placements.empty(); ++n) {
      const auto again = look().look_again_in;
      if (!window.placements.empty()) break;
      if (!again) return std::nullopt;
      now += *again;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - began);
  }
};

TEST(WatcherLook, AWindowOffItsMonitorComesBackOnlyAfterTheGraceTime) {
  Watcher w;
  w.window.outer = {2000, 100, 2480, 780};
  w.window.shown = false;
  w.flags.topmost.store(false);
  EXPECT_EQ(w.look().look_again_in, off_screen_grace);
  w.now += off_screen_grace - 1ms;
  EXPECT_EQ(w.look().look_again_in, 1ms);  // news meanwhile do not shorten the grace
  EXPECT_TRUE(w.window.placements.empty());

  w.window.outer = {800, 100, 1280, 780};  // back by itself: the grace starts again next time
  EXPECT_EQ(w.look().look_again_in, std::nullopt);
  w.window.outer = {2000, 100, 2480, 780};
  EXPECT_EQ(w.time_until_placed(), off_screen_grace);
  EXPECT_EQ(w.window.outer, (Rect{800, 90, 1280, 770}));  // docked; the top moved up to fit
  EXPECT_TRUE(w.window.placements[0].show);
  EXPECT_FALSE(w.window.placements[0].topmost);
  EXPECT_EQ(w.look().look_again_in, std::nullopt);
}

TEST(WatcherLook, AnUnreadableWindowEndsTheGrace) {
  Watcher w;
  w.window.outer = {2000, 100, 2480, 780};
  w.look();
  w.window.failure = "BadWindow";
  EXPECT_EQ(w.look().look_again_in, std::nullopt);
  EXPECT_FALSE(w.state.off_screen_since);
}

TEST(WatcherLook, MainHiddenHidesOnEveryLookAndDoesNothingElse) {
  Watcher w;
  w.flags.main_hidden.store(true);
  w.window.outer = {2000, 100, 2480, 780};
  w.window.pointer = {10, 10};
  for (int n = 0; n < 20; ++n) {
    w.window.shown = true;  // something showed it in between
    EXPECT_EQ(w.event(), WatcherEvent::none);
    EXPECT_FALSE(w.window.shown);
  }
  EXPECT_TRUE(w.window.placements.empty());
  EXPECT_FALSE(w.state.off_screen_since);
}

TEST(WatcherLook, HiddenDuringTheLookMeansHiddenAndNoEvent) {
  Watcher w;
  w.window.outer = {1000, 100, 1280, 780};
  w.window.pointer = {10, 10};
  w.window.window_manager = [&](Rect r) {
    w.flags.main_hidden.store(true);  // a command ran while the strip was being placed
    return r;
  };
  EXPECT_EQ(w.event(), WatcherEvent::none);
  EXPECT_FALSE(w.window.shown);
}

TEST(WatcherLook, SuspendedKeepsOnlyTheOffScreenGuard) {
  Watcher w;
  w.flags.suspended.store(true);
  w.window.pointer = {10, 10};
  for (int n = 0; n < 20; ++n) EXPECT_EQ(w.event(), WatcherEvent::none);
  EXPECT_TRUE(w.window.placements.empty());

  w.window.outer = {1230, 100, 1290, 780};  // a strip off its place is not corrected either
  for (int n = 0; n < 5; ++n) w.event();
  EXPECT_TRUE(w.window.placements.empty());

  w.window.outer = {-2000, 100, -1520, 780};
  EXPECT_EQ(w.time_until_placed(), off_screen_grace);
}

TEST(WatcherLook, NoCollapseOrCorrectionWhenSwitchedOffOrInvisible) {
  Watcher off;
  off.flags.auto_collapse_enabled.store(false);
  off.window.pointer = {10, 10};
  EXPECT_EQ(off.event(), WatcherEvent::none);
  off.window.outer = {1230, 100, 1290, 780};
  off.event();
  EXPECT_TRUE(off.window.placements.empty());

  Watcher invisible;
  invisible.window.shown = false;
  invisible.window.pointer = {10, 10};
  EXPECT_EQ(invisible.event(), WatcherEvent::none);
  EXPECT_TRUE(invisible.window.placements.empty());
}

TEST(WatcherLook, CollapsesOnceWhenThePointerLeavesADockedPanel) {
  Watcher w;
  EXPECT_EQ(w.look().look_again_in, std::nullopt);  // inside: only news make it look again
  w.window.pointer = {1280, 780};  // the last column and row are inside, yet moving on crosses no edge
  const auto on_edge = w.look();
  EXPECT_EQ(on_edge.event, WatcherEvent::none);
  EXPECT_EQ(on_edge.look_again_in, pointer_on_edge_recheck);
  EXPECT_TRUE(w.window.placements.empty());

  w.window.pointer = {799, 400};
  EXPECT_EQ(w.event(), WatcherEvent::collapsed);
  EXPECT_EQ(w.window.outer, exact_strip);
  ASSERT_EQ(w.window.placements.size(), 1u);
  EXPECT_TRUE(w.window.placements[0].show);
  EXPECT_TRUE(w.window.placements[0].topmost);

  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.event(), WatcherEvent::none);
  EXPECT_EQ(w.window.placements.size(), 1u);  // an exact strip is left alone
}

TEST(WatcherLook, APanelBeyondTheBandNeverCollapses) {
  Watcher w;
  w.window.outer = {719, 100, 1199, 780};  // 81 px from the edge
  w.window.pointer = {10, 10};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.event(), WatcherEvent::none);
  EXPECT_TRUE(w.window.placements.empty());
}

TEST(WatcherLook, AStripOffItsPlaceIsCorrectedWithoutAnEvent) {
  const Rect off_place[] = {
      {1220, 100, 1280, 780},  // exactly 60 px of client: collapsed, but not the strip
      {1200, 100, 1258, 780},  // dragged away from the edge
  };
  for (const Rect& outer : off_place) {
    Watcher w;
    w.window.outer = outer;
    w.window.pointer = {10, 10};
    EXPECT_EQ(w.event(), WatcherEvent::none);
    EXPECT_EQ(w.window.outer, exact_strip);
  }
}

TEST(WatcherLook, AWindowManagerThatRefusesTheOverhangGetsTheStripWithoutItOnce) {
  Watcher w;
  w.window.window_manager = [](Rect r) {  // keeps windows inside the screen
    const std::int32_t shift = std::max(0, r.right - 1280);
    return Rect{r.left - shift, r.top, r.right - shift, r.bottom};
  };
  w.window.pointer = {10, 10};
  EXPECT_EQ(w.event(), WatcherEvent::collapsed);
  constexpr Rect strip_inside{1224, 100, 1280, 780};  // the visible strip where it belongs
  EXPECT_EQ(w.window.outer, strip_inside);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.event(), WatcherEvent::none);
  EXPECT_EQ(w.window.placements.size(), 2u);

  w.window.outer = {1100, 100, 1156, 780};  // the user moves it: corrected again, once
  w.event();
  w.event();
  EXPECT_EQ(w.window.placements.size(), 4u);
  EXPECT_EQ(w.window.outer, strip_inside);
}

TEST(WatcherLook, AWindowManagerThatRefusesToShrinkGetsNoRepeatedEvents) {
  Watcher w;
  w.window.window_manager = [](Rect r) { return Rect{r.right - 400, r.top, r.right, r.bottom}; };
  w.window.pointer = {10, 10};
  EXPECT_EQ(w.event(), WatcherEvent::collapsed);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.event(), WatcherEvent::none);
  EXPECT_EQ(w.window.placements.size(), 1u);
}

}  // namespace
}  // namespace pinlet::platform
