#pragma once
// Plain GTK windows under the test desktop, like the panel (undecorated, off the task bar),
// and what the window manager says about them.

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/geometry.hpp"

namespace pinlet::platform {
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace pinlet::platform

namespace pinlet::platform::testing {

inline Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

inline ::Window xid_of(GtkWindow* window) { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))); }

// Runs the main loop until `done` holds or the deadline passes; whether it held.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Lets the window manager and GTK catch up for a while.
inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(300)) {
  wait_until([] { return false; }, time);
}

inline std::vector<unsigned long> window_property(::Window window, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(x_display(), window, XInternAtom(x_display(), name, False), 0, 1024, False, type, &actual,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 32) values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
  }
  return values;
}

inline ::Window active_window() {
  const auto active = window_property(DefaultRootWindow(x_display()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active[0];
}

inline bool has_wm_state(GtkWindow* window, const char* state) {
  const Atom wanted = XInternAtom(x_display(), state, False);
  for (unsigned long atom : window_property(xid_of(window), "_NET_WM_STATE", XA_ATOM)) {
    if (atom == wanted) return true;
  }
  return false;
}

// A window like the panel: undecorated, not on the task bar; created hidden.
inline GtkWindow* panel_like_window(int x, int y, int width, int height) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_default_size(window, width, height);
  gtk_window_move(window, x, y);
  return window;
}

class GtkDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void TearDown() override {
    for (GtkWindow* window : windows_) gtk_widget_destroy(GTK_WIDGET(window));
    settle(std::chrono::milliseconds(50));
  }
  GtkWindow* own(GtkWindow* window) {
    windows_.push_back(window);
    return window;
  }

 private:
  std::vector<GtkWindow*> windows_;
};

}  // namespace pinlet::platform::testing
