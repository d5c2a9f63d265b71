/*
 * Checks the text for a clock's sync state: which unit the estimated error is given in, how it is
 * rounded, and that an unsynchronized clock gets no figures.
 */
#include "timeofday/ClockSyncText.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

using namespace std::chrono_literals;

TEST(DescribeClockSync, GivesTheEstimateToThreeFiguresInItsUnit) {
  // 12345 us is 12.345 ms and shows as 12.3. The third value of a ClockSync differs between the
  // cases but never reaches the text.
  const struct {
    ClockSync sync;
    const char* text;
  } cases[] = {
      {{true, 400us, 16000us}, "clock synced, est. error 0.4 ms"},
      {{true, 16us, 500us}, "clock synced, est. error 0.016 ms"},
      {{true, 12345us, 50000us}, "clock synced, est. error 12.3 ms"},
      {{true, 0us, 0us}, "clock synced, est. error 0 ms"},
      // Where three figures of ms would round to 1000, seconds take over.
      {{true, 999'499us, 0us}, "clock synced, est. error 999 ms"},
      {{true, 999'500us, 0us}, "clock synced, est. error 1 s"},
      {{true, 16'000'000us, 0us}, "clock synced, est. error 16 s"},
      {{true, 2'000'000'000us, 0us}, "clock synced, est. error 2000 s"},
      {{false, 400us, 16'000'000us}, "clock NOT synchronized"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeClockSync(c.sync), c.text) << c.sync.estimatedError.count() << " us";
  }
}

}  // namespace
}  // namespace zorvek
