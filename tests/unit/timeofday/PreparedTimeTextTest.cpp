/*
 * Checks that text prepared ahead for the next second equals what MakeTimeText makes directly from
 * a reading. Reading sets a scripted clock and passes on what ReadClock returns for it.
 * PrepareAfter is given the current second, then For is given the later reading. When that reading
 * is not in the prepared second, For must still return the reading's own text.
 */
#include "timeofday/TimeOfDay.h"

#include <gtest/gtest.h>

#include "ScriptedPlatform.h"

namespace zorvek {
namespace {

// One look at a clock that shows h:m:s and hh hundredths.
float Reading(int h, int m, int s, int hh) {
  // One clock serves all calls, 172,800 of them in the full-day test; assigning the list replaces
  // the reading left by the call before.
  static test_support::ScriptedPlatform clock;
  clock.readings = {test_support::ClockAt(h, m, s, hh)};
  return ReadClock(clock);
}

TEST(PreparedTimeText, EverySecondOfTheDayMatchesMakeTimeText) {
  // Prepared after each second in turn, as the loop does, and taken with
  // the first and the last reading the next second can give.
  PreparedTimeText prepared;
  int wrong = 0;
  for (int second = 0; second < 86400; ++second) {
    prepared.PrepareAfter(static_cast<float>(second));
    // The remainder wraps the day: after second 86399 comes 0, so midnight is checked as the
    // second that follows 23:59:59.
    const int next = (second + 1) % 86400;
    for (int hh : {0, 99}) {
      const float reading = Reading(next / 3600, next / 60 % 60, next % 60, hh);
      // The counter stands behind &&, so it grows on a mismatch alone. Only the first five are
      // reported, while the count goes on to the check at the end.
      if (prepared.For(reading).View() != MakeTimeText(reading).View() && ++wrong <= 5) {
        ADD_FAILURE() << "after second " << second << ", hundredths " << hh << ": "
                      << prepared.For(reading).View() << " vs " << MakeTimeText(reading).View();
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PreparedTimeText, AReadingOutsideThePreparedSecondIsMadeFromTheReading) {
  struct Case {
    const char* name;
    float after;
    float reading;
    const char* text;
  };
  const Case cases[] = {
      {"nothing prepared yet", -1.0f, Reading(13, 45, 12, 5), " 13.4512"},
      {"clock set back", Reading(12, 0, 5, 0), Reading(11, 0, 0, 0), " 11.0000"},
      {"late change", Reading(12, 0, 0, 0), Reading(12, 0, 5, 30), " 12.0005"},
      {"same second again", Reading(12, 0, 0, 0), Reading(12, 0, 0, 50), " 12.0000"},
      {"midnight", 86399.0f, Reading(0, 0, 0, 0), " .000000"},
      {"last second of the day", 86398.0f, Reading(23, 59, 59, 99), " 23.5959"},
  };
  for (const Case& c : cases) {
    PreparedTimeText prepared;
    // A negative value stands for no preparation, so For is then asked of a fresh object.
    if (c.after >= 0.0f) prepared.PrepareAfter(WholePart(c.after));
    EXPECT_EQ(prepared.For(c.reading).View(), c.text) << c.name;
  }
}

TEST(PreparedTimeText, PreparingAgainForAnotherSecondReplacesTheText) {
  PreparedTimeText prepared;
  prepared.PrepareAfter(Reading(9, 5, 0, 0));
  // Preparing twice after the same second must still give 9:05:01, not move on to 9:05:02.
  prepared.PrepareAfter(Reading(9, 5, 0, 0));
  EXPECT_EQ(prepared.For(Reading(9, 5, 1, 0)).View(), " 9.05010");
  prepared.PrepareAfter(Reading(9, 5, 1, 0));
  EXPECT_EQ(prepared.For(Reading(9, 5, 2, 0)).View(), " 9.05020");
  // The text held is now for 9:05:02, so going back to 9:05:01 has to be answered from the
  // reading.
  EXPECT_EQ(prepared.For(Reading(9, 5, 1, 0)).View(), " 9.05010");
}

}  // namespace
}  // namespace zorvek
