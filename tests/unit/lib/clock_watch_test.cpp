/*
 * Checks that ClockOffsetWatch reports a real jump of the clocks' lead but ignores small drift.
 */
#include <gtest/gtest.h>

#include "lib/clock_watch.hpp"

namespace pinlet {
namespace {

using namespace std::chrono_literals;

TEST(ClockOffsetWatch, TellsAJumpOrASleepAndNotTheClocksDrift) {
  struct Sample {
    std::chrono::microseconds lead;
    bool moved;
    const char* what;
  };
  const Sample samples[] = {
      {1'000'000s, false, "both clocks ran on"},
      {1'000'000s + 30ms, false, "time synchronisation slewed the clock"},
      {1'000'000s + 30ms + 24h, true, "the clock jumped a day ahead"},
      {1'000'000s + 24h, false, "compared with the lead after the jump"},
      {1'000'000s + 24h + 3h, true, "the monotonic clock stood still through a sleep"},
      {1'000'000s + 24h + 3h - 5s, true, "the clock was set back a little"},
  };
  // Each sample is compared with the one before it, not with the first. A 30 ms change is ignored,
  // but day and hour jumps and a 5 s step back are reported. After a jump, the new lead becomes
  // the reference.
  ClockOffsetWatch watch(1'000'000s);
  for (const Sample& sample : samples) EXPECT_EQ(watch.moved(sample.lead), sample.moved) << sample.what;
}

}  // namespace
}  // namespace pinlet
