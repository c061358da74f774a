#include <gtest/gtest.h>

#include "fake_window_system.hpp"
#include "platform/window_watcher.hpp"

namespace pinlet::platform {
namespace {

using testing::FakeWindowSystem;

// The 96-DPI strip at the right edge of a 1280 x 770 work area.
constexpr Rect exact_strip{1224, 100, 1282, 780};

struct Watcher {
  FakeWindowSystem window;
  WindowPolicyFlags flags;
  WatcherState state;

  Watcher() {
    window.outer = {800, 100, 1280, 780};  // docked and expanded
    window.pointer = {900, 400};           // inside
  }
  WatcherEvent tick() { return watcher_tick(window, flags, state); }
  int ticks_until_placed(int limit) {
    for (int n = 1; n <= limit; ++n) {
      tick();
      if (!window.placements.empty()) return n;
    }
    return 0;
  }
};

TEST(WatcherTick, AWindowOffItsMonitorComesBackOnTheTwelfthConsecutiveTick) {
  Watcher w;
  w.window.outer = {2000, 100, 2480, 780};
  w.window.shown = false;
  w.flags.topmost.store(false);
  for (int n = 0; n < 11; ++n) EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_TRUE(w.window.placements.empty());

  w.window.outer = {800, 100, 1280, 780};  // back for one tick: the count starts again
  w.tick();
  EXPECT_EQ(w.state.off_screen_ticks, 0);
  w.window.outer = {2000, 100, 2480, 780};
  EXPECT_EQ(w.ticks_until_placed(20), 12);
  EXPECT_EQ(w.window.outer, (Rect{800, 90, 1280, 770}));  // docked; the top moved up to fit
  EXPECT_TRUE(w.window.placements[0].show);
  EXPECT_FALSE(w.window.placements[0].topmost);
  EXPECT_EQ(w.state.off_screen_ticks, 0);
}

TEST(WatcherTick, AnUnreadableWindowResetsTheOffScreenCount) {
  Watcher w;
  w.window.outer = {2000, 100, 2480, 780};
  for (int n = 0; n < 5; ++n) w.tick();
  w.window.failure = "BadWindow";
  w.tick();
  EXPECT_EQ(w.state.off_screen_ticks, 0);
}

TEST(WatcherTick, MainHiddenHidesOnEveryTickAndDoesNothingElse) {
  Watcher w;
  w.flags.main_hidden.store(true);
  w.window.outer = {2000, 100, 2480, 780};
  w.window.pointer = {10, 10};
  for (int n = 0; n < 20; ++n) {
    w.window.shown = true;  // something showed it in between
    EXPECT_EQ(w.tick(), WatcherEvent::none);
    EXPECT_FALSE(w.window.shown);
  }
  EXPECT_TRUE(w.window.placements.empty());
  EXPECT_EQ(w.state.off_screen_ticks, 0);
}

TEST(WatcherTick, HiddenDuringTheTickMeansHiddenAndNoEvent) {
  Watcher w;
  w.window.outer = {1000, 100, 1280, 780};
  w.window.pointer = {10, 10};
  w.window.window_manager = [&](Rect r) {
    w.flags.main_hidden.store(true);  // a command ran while the strip was being placed
    return r;
  };
  EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_FALSE(w.window.shown);
}

TEST(WatcherTick, SuspendedKeepsOnlyTheOffScreenGuard) {
  Watcher w;
  w.flags.suspended.store(true);
  w.window.pointer = {10, 10};
  for (int n = 0; n < 20; ++n) EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_TRUE(w.window.placements.empty());

  w.window.outer = {1230, 100, 1290, 780};  // a strip off its place is not corrected either
  for (int n = 0; n < 5; ++n) w.tick();
  EXPECT_TRUE(w.window.placements.empty());

  w.window.outer = {-2000, 100, -1520, 780};
  EXPECT_EQ(w.ticks_until_placed(20), 12);
}

TEST(WatcherTick, NoCollapseOrCorrectionWhenSwitchedOffOrInvisible) {
  Watcher off;
  off.flags.auto_collapse_enabled.store(false);
  off.window.pointer = {10, 10};
  EXPECT_EQ(off.tick(), WatcherEvent::none);
  off.window.outer = {1230, 100, 1290, 780};
  off.tick();
  EXPECT_TRUE(off.window.placements.empty());

  Watcher invisible;
  invisible.window.shown = false;
  invisible.window.pointer = {10, 10};
  EXPECT_EQ(invisible.tick(), WatcherEvent::none);
  EXPECT_TRUE(invisible.window.placements.empty());
}

TEST(WatcherTick, CollapsesOnceWhenThePointerLeavesADockedPanel) {
  Watcher w;
  w.window.pointer = {1280, 780};  // the last column and row are inside
  EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_TRUE(w.window.placements.empty());

  w.window.pointer = {799, 400};
  EXPECT_EQ(w.tick(), WatcherEvent::collapsed);
  EXPECT_EQ(w.window.outer, exact_strip);
  ASSERT_EQ(w.window.placements.size(), 1u);
  EXPECT_TRUE(w.window.placements[0].show);
  EXPECT_TRUE(w.window.placements[0].topmost);

  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_EQ(w.window.placements.size(), 1u);  // an exact strip is left alone
}

TEST(WatcherTick, APanelBeyondTheBandNeverCollapses) {
  Watcher w;
  w.window.outer = {719, 100, 1199, 780};  // 81 px from the edge
  w.window.pointer = {10, 10};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_TRUE(w.window.placements.empty());
}

TEST(WatcherTick, AStripOffItsPlaceIsCorrectedWithoutAnEvent) {
  const Rect off_place[] = {
      {1220, 100, 1280, 780},  // exactly 60 px of client: collapsed, but not the strip
      {1200, 100, 1258, 780},  // dragged away from the edge
  };
  for (const Rect& outer : off_place) {
    Watcher w;
    w.window.outer = outer;
    w.window.pointer = {10, 10};
    EXPECT_EQ(w.tick(), WatcherEvent::none);
    EXPECT_EQ(w.window.outer, exact_strip);
  }
}

TEST(WatcherTick, AWindowManagerThatRefusesTheOverhangIsNotAskedAgain) {
  Watcher w;
  w.window.window_manager = [](Rect r) {  // keeps windows inside the screen
    const std::int32_t shift = std::max(0, r.right - 1280);
    return Rect{r.left - shift, r.top, r.right - shift, r.bottom};
  };
  w.window.pointer = {10, 10};
  EXPECT_EQ(w.tick(), WatcherEvent::collapsed);
  EXPECT_EQ(w.window.outer, (Rect{1222, 100, 1280, 780}));
  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_EQ(w.window.placements.size(), 1u);

  w.window.outer = {1100, 100, 1158, 780};  // the user moves it: corrected again, once
  w.tick();
  w.tick();
  EXPECT_EQ(w.window.placements.size(), 2u);
  EXPECT_EQ(w.window.outer, (Rect{1222, 100, 1280, 780}));
}

TEST(WatcherTick, AWindowManagerThatRefusesToShrinkGetsNoRepeatedEvents) {
  Watcher w;
  w.window.window_manager = [](Rect r) { return Rect{r.right - 400, r.top, r.right, r.bottom}; };
  w.window.pointer = {10, 10};
  EXPECT_EQ(w.tick(), WatcherEvent::collapsed);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(w.tick(), WatcherEvent::none);
  EXPECT_EQ(w.window.placements.size(), 1u);
}

}  // namespace
}  // namespace pinlet::platform
