#pragma once
// Driving the test desktop from inside a GTK test: pumping the main loop, real input through
// xdotool, reading the screen and the X window tree, and restarting the tray.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib.h>

#include "notify_icon/tray_event.hpp"

namespace desktop {

using namespace std::chrono_literals;

void init_gtk();

// Runs the main loop until done() holds or the time is up; answers done().
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
void pump_for(std::chrono::milliseconds duration);

void xdotool(const std::vector<std::string>& args);
void move_pointer(notify_icon::Position to);
notify_icon::Position centre_of(const notify_icon::Rect& rect);

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
Rgb screen_pixel(notify_icon::Position at);
bool looks_red(Rgb pixel);

// A solid opaque red square, as straight RGBA.
std::vector<std::uint8_t> red_square(std::uint32_t side);

// The text of the tooltip window this process shows now, if any.
std::optional<std::string> shown_tooltip();

// 0 when no window of that name exists.
unsigned long find_window_named(const std::string& name);
// The class of the outermost window around it that has one: the program that embeds it.
std::string top_level_class(unsigned long window);

bool tray_running();
// Ends the tray and waits until it has let go of the tray selection.
bool stop_tray(GPid pid);
// Starts the test desktop's tray host again (scripts/test-desktop-tray) and waits until it owns
// the tray selection. The tray outlives the test, so the desktop keeps one for whatever runs next.
GPid start_tray();
// The tray host that runs now, whoever started it.
GPid desktop_tray_pid();

// The tests' own StatusNotifierWatcher (tests/desktop/status_notifier_watcher.py), started on
// the session bus and ended; both wait until its bus name has come or gone.
GPid start_watcher();
void stop_watcher(GPid pid);

// A call over the session bus, answered while the main loop runs (the callee may live in this
// very process); none when it failed or took too long.
GVariant* bus_call(const char* destination, const char* path, const char* interface,
                   const char* method, GVariant* parameters);
// One property of an object on the bus.
GVariant* bus_property(const char* destination, const char* path, const char* interface,
                       const char* name);
// The bus names of the items the watcher holds now.
std::vector<std::string> registered_items();

}  // namespace desktop
