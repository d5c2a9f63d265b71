/*
 * Pins down the text FormatSingle gives for a single: a space or minus sign in front, at most
 * seven significant digits, no zero before the point, and fixed or exponent form. The tests
 * compare whole strings, so spacing and trailing zeros count too. They share no state and can run
 * in any order.
 */
#include "timeofday/TimeOfDay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zorvek {
namespace {

struct FormatCase {
  float value;
  const char* text;
};

TEST(FormatSingle, FixedAndExponentForms) {
  // The pairs sit on both sides of a change of form. .0000001 fits in seven places and stays
  // fixed, while .00000012 would need eight and becomes 1.2E-07; 9999999 stays whole, while
  // 12345678 has eight digits and is rounded to 1.234568E+07.
  const FormatCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {100.0f, " 100"},
      {-2.5f, "-2.5"},
      {0.1f, " .1"},
      {0.0001f, " .0001"},
      {13.4512f, " 13.4512"},
      {1.0f / 3.0f, " .3333333"},
      {1e7f, " 1E+07"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {0.0123456f, " .0123456"},
      {0.01234567f, " 1.234567E-02"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {23.5959f, " 23.5959"},
      {-1e-30f, "-1E-30"},
      {3.4028235e38f, " 3.402823E+38"},
      {9999999.0f, " 9999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSingle(c.value), c.text) << c.value;
}

TEST(FormatSingle, ExactHalfRoundsAwayFromZero) {
  // Seven-digit whole numbers plus one half are exact singles.
  EXPECT_EQ(FormatSingle(1234567.5f), " 1234568");
  // This case tells the rule apart from rounding halves to even, which would give -1234566; the
  // other two round up to an even number either way.
  EXPECT_EQ(FormatSingle(-1234566.5f), "-1234567");
  EXPECT_EQ(FormatSingle(8388607.5f), " 8388608");
}

TEST(FormatSingle, RoundingCarriesIntoANewDigit) {
  // The singles nearest these powers of ten lie just below them
  // (0.0099999998, 99999997952), so rounding carries through every nine.
  EXPECT_EQ(FormatSingle(0.01f), " .01");
  EXPECT_EQ(FormatSingle(1e-5f), " .00001");
  EXPECT_EQ(FormatSingle(1e11f), " 1E+11");
}

TEST(FormatSingle, NonFiniteValuesAreNamed) {
  EXPECT_EQ(FormatSingle(std::numeric_limits<float>::quiet_NaN()), " NaN");
  EXPECT_EQ(FormatSingle(std::numeric_limits<float>::infinity()), " Inf");
  EXPECT_EQ(FormatSingle(-std::numeric_limits<float>::infinity()), "-Inf");
}

TEST(FormatSingle, SmallestSubnormalKeepsSevenDigits) {
  EXPECT_EQ(FormatSingle(std::nextafter(0.0f, 1.0f)), " 1.401298E-45");
}

}  // namespace
}  // namespace zorvek
