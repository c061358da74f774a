#include <thread>

#include "desktop_window.hpp"
#include "platform/geometry.hpp"
#include "platform/x11/window_watcher_thread.hpp"

namespace pinlet::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr Rect screen{0, 0, 1280, 800};

// The window manager keeps the windows it manages partly on screen by itself, so the lost
// window here is one it leaves alone: an override-redirect window far right of the monitor.
// The watcher thread cannot be stopped: one test per process.
class WindowWatcherOffScreen : public testing::GtkDesktop {};

TEST_F(WindowWatcherOffScreen, ALostWindowReturnsToTheRightEdgeAfterAboutThreeSeconds) {
  GtkWindow* window = own(GTK_WINDOW(gtk_window_new(GTK_WINDOW_POPUP)));
  gtk_window_set_default_size(window, 400, 300);
  gtk_window_move(window, 3000, 100);
  gtk_widget_show(GTK_WIDGET(window));
  auto lost = X11WindowSystem::open(window);
  ASSERT_TRUE(lost);
  ASSERT_TRUE(testing::wait_until([&] { return lost->window_rect() == Rect{3000, 100, 3400, 400}; }));

  auto flags = std::make_shared<WindowPolicyFlags>();
  flags->topmost.store(false);
  flags->auto_collapse_enabled.store(false);  // else, back at the edge, it collapses in the same tick
  const auto started = Clock::now();
  std::thread(run_window_watcher, flags, *lost, [] {}).detach();
  ASSERT_TRUE(testing::wait_until([&] { return overlaps(*lost->window_rect(), screen); }, 15s));
  EXPECT_GE(Clock::now() - started, 2750ms);  // 11 ticks off screen are tolerated
  EXPECT_EQ(lost->window_rect(), (Rect{880, 100, 1280, 400}));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

}  // namespace
}  // namespace pinlet::platform
