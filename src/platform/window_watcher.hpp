#pragma once
// One tick of the window watcher, which keeps the main window's promises by itself four times
// a second: hidden stays hidden, lost comes back, a docked panel the pointer left collapses,
// and a collapsed panel stays exactly on the strip.

#include <cstdint>
#include <optional>

#include "platform/window_policy.hpp"
#include "platform/window_system.hpp"

namespace pinlet::platform {

inline constexpr std::uint8_t off_screen_tick_limit = 10;  // back on the 12th consecutive tick

// A strip placement the watcher asked for and where the window manager put the window in
// answer, so that a window manager that refuses part of the strip is not asked again each tick.
struct StripAnswer {
  Rect requested;
  Rect answered;
};

struct WatcherState {
  std::uint8_t off_screen_ticks = 0;  // consecutive ticks entirely off the nearest monitor
  std::optional<StripAnswer> last_strip;
};

enum class WatcherEvent { none, collapsed };

// `collapsed` means the caller emits "native-window-collapsed" to the main window.
WatcherEvent watcher_tick(WindowSystem& window, const WindowPolicyFlags& flags, WatcherState& state);

}  // namespace pinlet::platform
