/*
 * Holds the expected-text helper to literal strings, one table row per time of day. Each row
 * becomes its own test case, compared exactly, leading space and trailing zeros included.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ExpectedTimeText.h"

namespace zorvek::vcalc {
namespace {

// The e2e checks lean on this helper, so it is held to the known texts.
struct Known {
  int hours, minutes, seconds;
  const char* text;
  // GoogleTest finds this by argument-dependent lookup and shows the text in place of the struct's
  // raw bytes.
  friend void PrintTo(const Known& known, std::ostream* out) { *out << '"' << known.text << '"'; }
};

class ExpectedTimeTextKnown : public ::testing::TestWithParam<Known> {};

TEST_P(ExpectedTimeTextKnown, MatchesTheToolsForm) {
  const Known& known = GetParam();
  EXPECT_EQ(ExpectedTimeText(known.hours, known.minutes, known.seconds), known.text);
}

// Hours stand before the point, then two digits each of minutes and seconds: 13:45:12 gives "
// 13.4512". A zero hour leaves no digit before the point.
INSTANTIATE_TEST_SUITE_P(Seconds, ExpectedTimeTextKnown,
                         ::testing::Values(Known{0, 0, 0, " .000000"}, Known{0, 0, 1, " .000100"},
                                           Known{0, 0, 9, " .000900"}, Known{0, 1, 0, " .010000"},
                                           Known{0, 10, 0, " .10000"}, Known{0, 59, 59, " .595900"},
                                           Known{1, 0, 0, " 1.0000"}, Known{1, 0, 59, " 1.00590"},
                                           Known{9, 5, 1, " 9.05010"}, Known{10, 0, 0, " 10.0000"},
                                           Known{13, 45, 12, " 13.4512"}, Known{23, 59, 59, " 23.5959"}),
                         [](const ::testing::TestParamInfo<Known>& test) {
                           // 13:45:12 is named At134512 and 0:00:01 At1. Names must be unique
                           // within the suite, so no time may appear twice.
                           return "At" + std::to_string(test.param.hours * 10000 + test.param.minutes * 100 +
                                                        test.param.seconds);
                         });

}  // namespace
}  // namespace zorvek::vcalc
