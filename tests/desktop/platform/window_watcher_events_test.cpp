#include "desktop_window.hpp"
#include "platform/geometry.hpp"
#include "platform/x11/window_watcher_events.hpp"

namespace pinlet::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr Rect screen{0, 0, 1280, 800};

void warp_pointer(int x, int y) {
  Display* display = testing::x_display();
  XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XFlush(display);
}

// Requests made on the test's X connection, which GTK and the watcher share.
unsigned long requests_so_far() { return XNextRequest(testing::x_display()); }

class WindowWatcherEvents : public testing::GtkDesktop {};

TEST_F(WindowWatcherEvents, KeepsThePanelsPromisesOnTheServersNewsAndAsksNothingMeanwhile) {
  GtkWindow* window = own(testing::panel_like_window(880, 100, 400, 300));
  auto panel = X11WindowSystem::open(window);
  ASSERT_TRUE(panel);
  panel->show();
  ASSERT_EQ(panel->window_rect(), (Rect{880, 100, 1280, 400}));
  auto flags = std::make_shared<WindowPolicyFlags>();
  int collapsed_events = 0;
  warp_pointer(1000, 200);
  auto watcher = run_window_watcher(flags, *panel, [&] { ++collapsed_events; });

  // Docked and expanded with the pointer on it: nothing to do, and no request while nothing changes.
  testing::settle(600ms);
  EXPECT_EQ(collapsed_events, 0);
  EXPECT_EQ(panel->window_rect(), (Rect{880, 100, 1280, 400}));
  const unsigned long before = requests_so_far();
  testing::settle(1s);
  EXPECT_EQ(requests_so_far(), before);

  // Suspended, the pointer leaving changes nothing; the pause ending collapses it.
  flags->suspended.store(true);
  warp_pointer(500, 500);
  testing::settle(600ms);
  EXPECT_EQ(collapsed_events, 0);
  flags->suspended.store(false);
  watcher->look_soon();
  ASSERT_TRUE(testing::wait_until([&] { return collapsed_events == 1; }));
  EXPECT_EQ(panel->client_rect()->width(), 58);
  EXPECT_EQ(panel->client_origin()->x, 1224);
  testing::settle(1s);
  EXPECT_EQ(collapsed_events, 1);

  // The strip moved off its place by someone else comes back, without an event.
  gtk_window_move(window, 1100, 100);
  ASSERT_TRUE(testing::wait_until([&] { return panel->client_origin()->x == 1224; }));
  testing::settle(300ms);
  EXPECT_EQ(collapsed_events, 1);
  const unsigned long at_rest = requests_so_far();
  testing::settle(1s);
  EXPECT_EQ(requests_so_far(), at_rest);

  // Kept hidden: shown by someone else, hidden again at once.
  flags->main_hidden.store(true);
  watcher->look_soon();
  ASSERT_TRUE(testing::wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  gtk_widget_show(GTK_WIDGET(window));
  EXPECT_TRUE(testing::wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }, 2s));
  EXPECT_EQ(collapsed_events, 1);
}

// The window manager keeps the windows it manages partly on screen by itself, so the lost
// window here is one it leaves alone: an override-redirect window far right of the monitor.
TEST_F(WindowWatcherEvents, ALostWindowReturnsToTheRightEdgeAfterAboutThreeSeconds) {
  GtkWindow* window = own(GTK_WINDOW(gtk_window_new(GTK_WINDOW_POPUP)));
  gtk_window_set_default_size(window, 400, 300);
  gtk_window_move(window, 3000, 100);
  gtk_widget_show(GTK_WIDGET(window));
  auto lost = X11WindowSystem::open(window);
  ASSERT_TRUE(lost);
  ASSERT_TRUE(testing::wait_until([&] { return lost->window_rect() == Rect{3000, 100, 3400, 400}; }));

  auto flags = std::make_shared<WindowPolicyFlags>();
  flags->topmost.store(false);
  flags->auto_collapse_enabled.store(false);  // else, back at the edge, it collapses at once
  const auto started = Clock::now();
  auto watcher = run_window_watcher(flags, *lost, [] {});
  ASSERT_TRUE(testing::wait_until([&] { return overlaps(*lost->window_rect(), screen); }, 15s));
  EXPECT_GE(Clock::now() - started, 2750ms);  // a window lost for less than that may come back by itself
  EXPECT_EQ(lost->window_rect(), (Rect{880, 100, 1280, 400}));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

}  // namespace
}  // namespace pinlet::platform
