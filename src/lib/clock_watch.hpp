#pragma once
// Tells the page when the wall clock has moved against the time that passed: the machine woke
// from a suspend, or the clock was set. The page's timers run on the monotonic clock, so without
// the news a reminder due during a sleep, or the turn of the day, would come late or never.

#include <chrono>
#include <functional>
#include <memory>

namespace pinlet {

// The wall clock's lead over the monotonic clock stays put while both run on; a suspend (the
// monotonic clock stands still meanwhile) or a set clock moves it. Samples come a minute apart,
// so the tolerance lies far above what time synchronisation slews a clock by in that time.
class ClockOffsetWatch {
 public:
  static constexpr std::chrono::seconds tolerance{2};

  explicit ClockOffsetWatch(std::chrono::microseconds lead) : lead_(lead) {}

  // Takes a new sample; true when the lead moved by more than the tolerance since the last.
  bool moved(std::chrono::microseconds lead);

 private:
  std::chrono::microseconds lead_;
};

// Hears of a resume from logind (PrepareForSleep(false) on the system bus) and of a set clock
// from a real-time timer cancelled on set, and compares the two clocks once a minute for what
// neither tells (no logind; a clock faked inside the process). Each calls `changed` on the main
// loop; at rest the minute's comparison is the only wake-up. Stops when destroyed.
class ClockWatch {
 public:
  explicit ClockWatch(std::function<void()> changed);
  ClockWatch(const ClockWatch&) = delete;
  ClockWatch& operator=(const ClockWatch&) = delete;
  ~ClockWatch();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pinlet
