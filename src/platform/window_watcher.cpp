#include "platform/window_watcher.hpp"

#include "platform/window_placement.hpp"

namespace pinlet::platform {

namespace {

void guard_off_screen(WindowSystem& window, bool topmost, WatcherState& state) {
  const auto outer = window.window_rect();
  const auto monitor = outer ? window.nearest_monitor() : std::unexpected(outer.error());
  if (!monitor || overlaps(*outer, monitor->monitor)) {
    state.off_screen_ticks = 0;
  } else if (state.off_screen_ticks > off_screen_tick_limit) {
    ensure_window_on_screen(window, topmost, true);
    state.off_screen_ticks = 0;
  } else {
    ++state.off_screen_ticks;
  }
}

// What one tick reads before deciding; any failed read ends the tick's work.
struct Observation {
  Rect outer;
  Rect client;
  Point cursor;
  Rect work;
  double scale = 1;
  Point origin;
};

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

bool strip_is_exact(const Observation& seen) {
  const std::int64_t overhang = strip_overhang(seen.scale);
  return seen.client.width() == strip_width(seen.scale) + overhang &&
         seen.origin.x + seen.client.width() == seen.work.right + overhang;
}

enum class StripOutcome { placed, left_as_answered, failed };

// Places the strip unless the window already sits where the window manager put it the last
// time the same strip was asked for.
StripOutcome place_strip(WindowSystem& window, const Observation& seen, bool topmost, WatcherState& state) {
  const auto target =
      collapsed_strip_rect(window, seen.work.right, seen.scale, seen.outer.top, saturate_i32(seen.outer.height()));
  if (!target) return StripOutcome::failed;
  if (state.last_strip && state.last_strip->requested == *target && state.last_strip->answered == seen.outer) {
    return StripOutcome::left_as_answered;
  }
  if (!window.place({.outer = *target, .topmost = topmost, .show = true})) return StripOutcome::failed;
  if (const auto answered = window.window_rect()) state.last_strip = StripAnswer{*target, *answered};
  return StripOutcome::placed;
}

WatcherEvent collapse_or_correct(WindowSystem& window, bool topmost, WatcherState& state) {
  const auto seen = observe(window);
  if (!seen) return WatcherEvent::none;
  if (is_collapsed_width(seen->client.width(), seen->scale)) {
    if (!strip_is_exact(*seen)) place_strip(window, *seen, topmost, state);
    return WatcherEvent::none;
  }
  const bool pointer_outside = !contains_inclusive(seen->outer, seen->cursor);
  if (!pointer_outside || !near_right_edge(seen->outer, seen->work, seen->scale)) return WatcherEvent::none;
  return place_strip(window, *seen, topmost, state) == StripOutcome::placed ? WatcherEvent::collapsed
                                                                             : WatcherEvent::none;
}

}  // namespace

WatcherEvent watcher_tick(WindowSystem& window, const WindowPolicyFlags& flags, WatcherState& state) {
  if (flags.main_hidden.load()) {
    window.hide();
    return WatcherEvent::none;
  }
  guard_off_screen(window, flags.topmost.load(), state);
  if (flags.suspended.load()) return WatcherEvent::none;

  const bool auto_collapse = flags.auto_collapse_enabled.load();
  const bool topmost = flags.topmost.load();
  const WatcherEvent event =
      auto_collapse && window.visible() ? collapse_or_correct(window, topmost, state) : WatcherEvent::none;

  if (flags.main_hidden.load()) {
    window.hide();
    return WatcherEvent::none;
  }
  return event;
}

}  // namespace pinlet::platform
