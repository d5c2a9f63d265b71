#include "platform/linux/process/RunWait.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zorvek::linux_platform {
namespace {

constexpr std::int64_t Ms = 1'000'000;
constexpr std::int64_t Second = 1000 * Ms;
constexpr std::int64_t Lead = 400'000;  // the wake ahead of the second
constexpr std::int64_t Mid = 600 * Ms;  // this process's moment of the second
constexpr std::int64_t S10 = 10 * Second;

// What the second's wait does, from the time now, the second announced,
// whether a mid-second moment is wanted and what woke it. A timer that a
// clock set cancelled and a relative sleep without a timer both wake to a
// time the clock alone tells apart, so each is a case of its `now`.
TEST(DecideWait, FollowsFromTheMomentAlone) {
  const struct Case {
    const char* name;
    WaitMoment moment;
    WaitStep step;
  } cases[] = {
      {"a call in the second sleeps until just before the next",
       {S10 + 300 * Ms, 0, false, Mid, false}, {std::nullopt, S10 + Second - Lead, S10 + Second}},
      {"the wake before the second spins onto it",
       {S10 + Second - Lead + 90'000, S10 + Second, false, Mid, false}, {RunEvent::NextSecond, S10 + Second, 0}},
      {"a call within the lead spins at once",
       {S10 + Second - 100'000, 0, false, Mid, false}, {RunEvent::NextSecond, S10 + Second, 0}},
      {"the announced second carried over a late wake still comes",
       {S10 + Second + 3 * Ms, S10 + Second, false, Mid, false}, {RunEvent::NextSecond, S10 + Second, 0}},
      {"without it the same moment heads for the second after",
       {S10 + Second + 3 * Ms, 0, false, Mid, false},
       {std::nullopt, S10 + 2 * Second - Lead, S10 + 2 * Second}},
      {"the mid-second moment ahead is slept for",
       {S10 + 100 * Ms, S10 + Second, true, Mid, false}, {std::nullopt, S10 + Mid, S10 + Second}},
      {"the mid-second moment passed comes at once",
       {S10 + 800 * Ms, S10 + Second, true, Mid, false}, {RunEvent::MidSecond, 0, S10 + Second}},
      {"the quiet window before the second keeps the moment for the next",
       {S10 + 950 * Ms, S10 + Second, true, Mid, false},
       {std::nullopt, S10 + Second - Lead, S10 + Second}},
      {"input comes, the second kept announced",
       {S10 + 500 * Ms, S10 + Second, false, Mid, true}, {RunEvent::Input, 0, S10 + Second}},
      {"the second due comes before input",
       {S10 + Second - 100'000, S10 + Second, false, Mid, true}, {RunEvent::NextSecond, S10 + Second, 0}},
      {"a clock set forward (the timer cancelled) heads for the new time's next second",
       {S10 + 20 * Second + 500 * Ms, S10 + Second, false, Mid, false},
       {std::nullopt, S10 + 21 * Second - Lead, S10 + 21 * Second}},
      {"a relative sleep without a timer that a step forward outlasted goes onto the new time's second",
       {S10 + 11 * Second - Lead, S10 + Second, false, Mid, false},
       {RunEvent::NextSecond, S10 + 11 * Second, 0}},
      {"a clock set back (the timer cancelled) heads for the new time's next second",
       {S10 - 5 * Second + 700 * Ms, S10 + Second, false, Mid, false},
       {std::nullopt, S10 - 4 * Second - Lead, S10 - 4 * Second}},
      {"a clock set back within the second ahead keeps it",
       {S10 + 50 * Ms, S10 + Second, false, Mid, false},
       {std::nullopt, S10 + Second - Lead, S10 + Second}},
      {"a clock set back past the second ahead heads for the one it just left",
       {S10 - 300 * Ms, S10 + Second, false, Mid, false}, {std::nullopt, S10 - Lead, S10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WaitStep step = DecideWait(c.moment);
    EXPECT_EQ(step.event, c.step.event);
    EXPECT_EQ(step.until, c.step.until);
    EXPECT_EQ(step.announced, c.step.announced);
  }
}

}  // namespace
}  // namespace zorvek::linux_platform
