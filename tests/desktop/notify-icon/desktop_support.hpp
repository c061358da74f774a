#pragma once
// Driving the test desktop from inside a GTK test: pumping the main loop, real input through
// xdotool, reading the screen and the X window tree, and restarting the tray.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
// Starts a tray like the test desktop's own and waits until it owns the tray selection. The
// tray outlives the test, so the desktop keeps one for whatever runs next.
GPid start_tray();
// The tray the test desktop started.
GPid desktop_tray_pid();

}  // namespace desktop
