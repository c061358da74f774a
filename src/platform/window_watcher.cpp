/*
 * Decides what one look at the main window does: hide it while the policy says hidden, bring it
 * back once it has stayed entirely off its monitor past the grace period, collapse a docked panel
 * to the strip once the pointer has left it, and move a collapsed panel back onto the exact strip.
 * watcher_look runs the off-screen guard first and then the collapse checks, and keeps the sooner
 * of their requests for a later look. WatcherState carries across looks the moment the window was
 * first seen off screen, and the last strip request with the window manager's answer.
 */
#include "platform/window_watcher.hpp"

#include <algorithm>

#include "platform/window_placement.hpp"

namespace pinlet::platform {

namespace {

using std::chrono::milliseconds;

// Either side may be absent, and the result is absent only when both are; for example 250 ms and
// 1000 ms give 250 ms.
std::optional<milliseconds> sooner(std::optional<milliseconds> a, std::optional<milliseconds> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// Answers when to look again while the window stays off its monitor.
std::optional<milliseconds> guard_off_screen(WindowSystem& window, bool topmost, WatcherState& state,
                                             WatcherClock::time_point now) {
  const auto outer = window.window_rect();
  // A failed rect read is carried into monitor, so any failed read takes the reset path below,
  // just like a window that overlaps its monitor.
  const auto monitor = outer ? window.nearest_monitor() : std::unexpected(outer.error());
  if (!monitor || overlaps(*outer, monitor->monitor)) {
    state.off_screen_since.reset();
    return std::nullopt;
  }
  if (!state.off_screen_since) state.off_screen_since = now;
  const auto off_for = std::chrono::duration_cast<milliseconds>(now - *state.off_screen_since);
  // Worked: first seen off at t and looked at again at t+1000 ms gives 1750 ms until the next
  // look; any look at or past 2750 ms moves it back.
  if (off_for < off_screen_grace) return off_screen_grace - off_for;
  ensure_window_on_screen(window, topmost, true);
  state.off_screen_since.reset();
  return std::nullopt;
}

// What one look reads before deciding; any failed read ends the look's work.
struct Observation {
  Rect outer;
  Rect client;
  Point cursor;
  Rect work;
  double scale = 1;
  Point origin;
};

// Reads in order and stops at the first failure; dpi has no failure path here, so scale is always
// filled.
std::optional<Observation> observe(WindowSystem& window) {
  const auto outer = window.window_rect();
  if (!outer) return std::nullopt;
  const auto client = window.client_rect();
  if (!client) return std::nullopt;
  const auto cursor = window.cursor();
  if (!cursor) return std::nullopt;
  const auto monitor = window.nearest_monitor();
  if (!monitor) return std::nullopt;
  const double scale = scale_factor_from_dpi(window.dpi());
  const auto origin = window.client_origin();
  if (!origin) return std::nullopt;
  return Observation{*outer, *client, *cursor, monitor->work, scale, *origin};
}

// Exact means the client is the strip width plus the overhang, and its right side lands the
// overhang past the work area's right edge.
bool strip_is_exact(const Observation& seen) {
  const std::int64_t overhang = strip_overhang(seen.scale);
  return seen.client.width() == strip_width(seen.scale) + overhang &&
         seen.origin.x + seen.client.width() == seen.work.right + overhang;
}

// On the outer rectangle's right or bottom coordinate: inside by the rule, outside the window.
bool on_far_edge(const Rect& outer, Point cursor) {
  return contains_inclusive(outer, cursor) && (cursor.x == outer.right || cursor.y == outer.bottom);
}

enum class StripOutcome { placed, left_as_answered, failed };

// Places the strip unless the window already sits where the window manager put it the last
// time the same strip was asked for.
StripOutcome place_strip(WindowSystem& window, const Observation& seen, bool topmost, WatcherState& state) {
  const auto target =
      collapsed_strip_rect(window, seen.work.right, seen.scale, seen.outer.top, saturate_i32(seen.outer.height()));
  if (!target) return StripOutcome::failed;
  // Same request and the window still where the manager answered last time: asking again would
  // only get the same answer.
  if (state.last_strip && state.last_strip->requested == *target && state.last_strip->answered == seen.outer) {
    return StripOutcome::left_as_answered;
  }
  if (!place_strip_rect(window, *target, seen.scale, topmost, true)) return StripOutcome::failed;
  // The answer is recorded only when the rect read succeeds; otherwise the previous record stays.
  if (const auto answered = window.window_rect()) state.last_strip = StripAnswer{*target, *answered};
  return StripOutcome::placed;
}

WatcherOutcome collapse_or_correct(WindowSystem& window, bool topmost, WatcherState& state) {
  const auto seen = observe(window);
  if (!seen) return {};
  if (is_collapsed_width(seen->client.width(), seen->scale)) {
    // An already collapsed panel is only corrected in place and never reports a collapse event.
    if (!strip_is_exact(*seen)) place_strip(window, *seen, topmost, state);
    return {};
  }
  if (!near_right_edge(seen->outer, seen->work, seen->scale)) return {};
  if (contains_inclusive(seen->outer, seen->cursor)) {
    // Returning early here keeps the panel expanded; the recheck covers the pointer moving off
    // without any crossing event.
    if (on_far_edge(seen->outer, seen->cursor)) return {.look_again_in = pointer_on_edge_recheck};
    return {};
  }
  if (place_strip(window, *seen, topmost, state) != StripOutcome::placed) return {};
  return {.event = WatcherEvent::collapsed};
}

}  // namespace

WatcherOutcome watcher_look(WindowSystem& window, const WindowPolicyFlags& flags, WatcherState& state,
                            WatcherClock::time_point now) {
  if (flags.main_hidden.load()) {
    window.hide();
    return {};
  }
  const auto off_screen_look = guard_off_screen(window, flags.topmost.load(), state, now);
  // While suspended only the off-screen guard acts, but its request for a later look is still
  // returned.
  if (flags.suspended.load()) return {.look_again_in = off_screen_look};

  const bool auto_collapse = flags.auto_collapse_enabled.load();
  const bool topmost = flags.topmost.load();
  WatcherOutcome outcome = auto_collapse && window.visible() ? collapse_or_correct(window, topmost, state)
                                                             : WatcherOutcome{};
  outcome.look_again_in = sooner(outcome.look_again_in, off_screen_look);

  // Hidden is read again after the work above, so a hide that arrived during the look wins over
  // whatever the look did.
  if (flags.main_hidden.load()) {
    window.hide();
    return {};
  }
  return outcome;
}

}  // namespace pinlet::platform
