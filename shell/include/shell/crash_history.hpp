#pragma once
// Whether a page whose web process has just ended is worth loading again. A page that keeps
// crashing would otherwise be reloaded for ever, the window flickering about once a second.

#include <chrono>
#include <deque>

namespace shell {

class CrashHistory {
 public:
  using Clock = std::chrono::steady_clock;
  // This many crashes within the span end the reloading.
  static constexpr int crash_limit = 3;
  static constexpr std::chrono::seconds span{60};

  // Counts a crash at `now`; true while the page should still be reloaded.
  bool reload_after_crash(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace shell
