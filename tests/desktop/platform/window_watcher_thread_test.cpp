#include <thread>

#include "desktop_window.hpp"
#include "platform/geometry.hpp"
#include "platform/x11/window_watcher_thread.hpp"

namespace pinlet::platform {
namespace {

using namespace std::chrono_literals;

void warp_pointer(int x, int y) {
  Display* display = testing::x_display();
  XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XFlush(display);
}

// The watcher thread cannot be stopped: one test per process walks one window through it.
class WindowWatcherThread : public testing::GtkDesktop {};

TEST_F(WindowWatcherThread, KeepsThePanelsPromisesFromTheMainLoop) {
  GtkWindow* window = own(testing::panel_like_window(880, 100, 400, 300));
  auto panel = X11WindowSystem::open(window);
  ASSERT_TRUE(panel);
  panel->show();
  ASSERT_EQ(panel->window_rect(), (Rect{880, 100, 1280, 400}));
  auto flags = std::make_shared<WindowPolicyFlags>();
  int collapsed_events = 0;
  warp_pointer(1000, 200);
  std::thread(run_window_watcher, flags, *panel, [&] { ++collapsed_events; }).detach();

  // Docked and expanded: collapses once the pointer leaves, and tells it once.
  testing::settle(600ms);
  EXPECT_EQ(collapsed_events, 0);
  EXPECT_EQ(panel->window_rect(), (Rect{880, 100, 1280, 400}));
  warp_pointer(500, 500);
  ASSERT_TRUE(testing::wait_until([&] { return collapsed_events == 1; }));
  EXPECT_EQ(panel->client_rect()->width(), 58);
  EXPECT_EQ(panel->client_origin()->x, 1224);
  testing::settle(1s);
  EXPECT_EQ(collapsed_events, 1);

  // Kept hidden: shown by someone else, hidden again within a tick.
  flags->main_hidden.store(true);
  ASSERT_TRUE(testing::wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  gtk_widget_show(GTK_WIDGET(window));
  EXPECT_TRUE(testing::wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }, 2s));
  EXPECT_EQ(collapsed_events, 1);
}

}  // namespace
}  // namespace pinlet::platform
