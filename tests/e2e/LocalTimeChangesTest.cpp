#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "RealTime.h"

namespace zorvek::e2e {
namespace {

constexpr long SecondsPerDay = 86400;
constexpr long Noon = 43200;


// A POSIX offset, seconds west of Greenwich, as [-]hh:mm:ss.
std::string PosixOffset(long west) {
  const long magnitude = west < 0 ? -west : west;
  char text[64];  // room for any long, so the compiler sees no truncation
  std::snprintf(text, sizeof text, "%s%02ld:%02ld:%02ld", west < 0 ? "-" : "", magnitude / 3600,
                magnitude / 60 % 60, magnitude % 60);
  return text;
}

// The offset, west of Greenwich and within half a day of it, that makes
// `instant` fall on the local second of day `local`.
long OffsetPutting(time_t instant, long local) {
  long west = ((static_cast<long>(instant) - local) % SecondsPerDay + SecondsPerDay) % SecondsPerDay;
  if (west >= Noon) west -= SecondsPerDay;
  return west;
}

// The zero-based day of the year, leap day counted, at `instant` in a zone
// `west` seconds west of Greenwich: the "n" form of a POSIX rule.
int DayOfYear(time_t instant, long west) {
  const time_t shifted = instant - static_cast<time_t>(west);
  tm fields{};
  gmtime_r(&shifted, &fields);
  return fields.tm_yday;
}

// A zone whose local time changes at `change`, chosen from the clock at the
// start so that no change of the machine's own clock or zone is needed.
using ZoneFor = std::string (*)(time_t change);

std::string MidnightAt(time_t change) { return "ZMT" + PosixOffset(OffsetPutting(change, 0)); }

// Standard time reaches noon at the change, then summer time begins: an
// hour forward.
std::string SummerTimeBeginsAt(time_t change) {
  const long west = OffsetPutting(change, Noon);
  const int day = DayOfYear(change, west);
  return "ZST" + PosixOffset(west) + "ZDT," + std::to_string(day) + "/12:00:00," +
         std::to_string((day + 200) % 365) + "/12:00:00";
}

// Summer time reaches noon at the change, then standard time is back: an
// hour back, so the whole second of the day goes down.
std::string SummerTimeEndsAt(time_t change) {
  const long summerWest = OffsetPutting(change, Noon);
  const int day = DayOfYear(change, summerWest);
  return "ZST" + PosixOffset(summerWest + 3600) + "ZDT," + std::to_string((day + 200) % 365) + "/12:00:00," +
         std::to_string(day) + "/12:00:00";
}

struct LocalChange {
  const char* name;
  ZoneFor zone;
  // The texts of the two seconds before the change and the three from it.
  std::vector<std::string> texts;
  friend void PrintTo(const LocalChange& test, std::ostream* out) { *out << test.name; }
};

class LocalTimeChange : public ::testing::TestWithParam<LocalChange> {};

TEST_P(LocalTimeChange, EveryLineCarriesTheLocalSecondItArrivedIn) {
  const LocalChange& test = GetParam();
  VirtualCalculator calculator;
  vcalc::WaitUntilIntoSecond(100ms);
  const time_t start = vcalc::Now().tv_sec;
  // The first line comes at start + 1, so the change falls on the third.
  const time_t change = start + 3;
  const ScopedTimeZone zone(test.zone(change), ScopedTimeZone::Load::Here);
  SCOPED_TRACE("TZ=" + std::string(std::getenv("TZ")));
  const RunResult result = calculator.Run(ZorvekWith({"/N" + std::to_string(test.texts.size())}));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), test.texts.size());
  const auto& lines = result.Port(1).received.Lines();
  ASSERT_EQ(lines.size(), test.texts.size());
  ASSERT_EQ(lines[0].firstByte.tv_sec, change - 2) << "the run did not start in the second it was planned for";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].Text(), test.texts[i]) << "line " << i + 1;
  }
  EXPECT_EQ(result.console, "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LocalTimeChange,
    ::testing::Values(LocalChange{"Midnight",
                                  MidnightAt,
                                  {" 23.5958", " 23.5959", " .000000", " .000100", " .000200"}},
                      LocalChange{"SummerTimeBegins",
                                  SummerTimeBeginsAt,
                                  {" 11.5958", " 11.5959", " 13.0000", " 13.0001", " 13.0002"}},
                      LocalChange{"SummerTimeEnds",
                                  SummerTimeEndsAt,
                                  {" 11.5958", " 11.5959", " 11.0000", " 11.0001", " 11.0002"}}),
    CaseName<LocalChange>);

}  // namespace
}  // namespace zorvek::e2e
