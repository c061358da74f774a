#pragma once
// The window watcher's decisions, which keep the main window's promises by itself: hidden stays
// hidden, lost comes back, a docked panel the pointer left collapses, and a collapsed panel stays
// exactly on the strip. It looks at the window only when something may have changed (the window
// system's news, a policy change); a decision that waits on time asks to be looked at again.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/window_policy.hpp"
#include "platform/window_system.hpp"

namespace pinlet::platform {

using WatcherClock = std::chrono::steady_clock;

// A window entirely off its nearest monitor this long comes back to the right edge of the
// nearest work area; one that returns sooner by itself is left alone.
inline constexpr auto off_screen_grace = std::chrono::milliseconds(2750);
// A pointer on the window's last column or row counts as inside, yet moving on from there
// crosses no edge of the window that the window system would report: looked at again after this.
inline constexpr auto pointer_on_edge_recheck = std::chrono::milliseconds(250);

// A strip placement the watcher asked for and where the window manager put the window in
// answer, so that a window manager that refuses part of the strip is not asked again each look.
struct StripAnswer {
  Rect requested;
  Rect answered;
};

struct WatcherState {
  std::optional<WatcherClock::time_point> off_screen_since;  // first seen entirely off its monitor
  std::optional<StripAnswer> last_strip;
};

enum class WatcherEvent { none, collapsed };

struct WatcherOutcome {
  // `collapsed` means the caller emits "native-window-collapsed" to the main window.
  WatcherEvent event = WatcherEvent::none;
  // Look again after this even when nothing else happens.
  std::optional<std::chrono::milliseconds> look_again_in;
};

WatcherOutcome watcher_look(WindowSystem& window, const WindowPolicyFlags& flags, WatcherState& state,
                            WatcherClock::time_point now);

}  // namespace pinlet::platform
