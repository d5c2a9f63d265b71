/*
 * Checks that a clock reading, held as a float of seconds, turns into the text of its own second
 * for the whole day. Reading drives a scripted clock through ReadClock, and ExpectedText builds
 * the wanted text from integers, so float rounding cannot slip into both sides alike. Fixed cases
 * name the notable shapes, and a full sweep covers each hundredth.
 */
#include "timeofday/TimeOfDay.h"

#include <gtest/gtest.h>

#include <string>

#include "ScriptedPlatform.h"

namespace zorvek {
namespace {

// One look at a clock that shows h:m:s and hh hundredths.
float Reading(int h, int m, int s, int hh) {
  // Kept between calls because the sweep makes millions of them; the assignment leaves just the
  // one new reading in the list.
  static test_support::ScriptedPlatform clock;
  clock.readings = {test_support::ClockAt(h, m, s, hh)};
  return ReadClock(clock);
}

// What a line must carry for a second, formed from the decimal digits alone.
std::string ExpectedText(int h, int m, int s) {
  // Midnight needs its own text: with no hour and no fraction digits left, the steps below would
  // give \" .0000\", two characters short.
  if (h == 0 && m == 0 && s == 0) return " .000000";
  // Adding 10000 and dropping the first digit keeps leading zeros: 5 minutes 1 second gives 10501,
  // then \"0501\".
  std::string fraction = std::to_string(10000 + m * 100 + s).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text(1, ' ');
  if (h > 0) text += std::to_string(h);
  text += '.';
  text += fraction;
  // Four zeros are added and the text is then cut to eight characters. 9:05:01 goes from \"
  // 9.0501\" to \" 9.05010\". A text still shorter stays so: 1:00:00 gives \" 1.0000\", seven
  // characters.
  text += "0000";
  return text.substr(0, 8);
}

struct TextCase {
  int h, m, s, hh;
  const char* text;
};

TEST(MakeTimeText, ReadingsGiveTheirOwnSecond) {
  const TextCase cases[] = {
      {0, 0, 0, 0, " .000000"},   {0, 0, 1, 0, " .000100"},   {0, 0, 9, 0, " .000900"},
      {0, 0, 9, 5, " .000900"},   {0, 0, 10, 0, " .001000"},  {0, 0, 59, 0, " .005900"},
      {0, 1, 0, 0, " .010000"},   {0, 1, 40, 0, " .014000"},  {0, 9, 59, 0, " .095900"},
      {0, 10, 0, 0, " .10000"},   {0, 59, 59, 0, " .595900"}, {1, 0, 0, 0, " 1.0000"},
      {1, 1, 0, 0, " 1.01000"},   {1, 1, 0, 1, " 1.01000"},   {9, 5, 1, 0, " 9.05010"},
      {9, 59, 59, 0, " 9.59590"}, {10, 0, 0, 0, " 10.0000"},  {10, 0, 1, 0, " 10.0001"},
      {12, 0, 0, 0, " 12.0000"},  {12, 34, 56, 0, " 12.3456"}, {13, 45, 12, 0, " 13.4512"},
      {13, 45, 12, 1, " 13.4512"}, {23, 59, 59, 0, " 23.5959"}, {23, 59, 59, 99, " 23.5959"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeTimeText(Reading(c.h, c.m, c.s, c.hh)).View(), c.text)
        << c.h << ":" << c.m << ":" << c.s << "." << c.hh;
  }
}

TEST(MakeTimeText, EveryReadingOfTheDay) {
  // All 8,640,000 hundredths: the whole part is the reading's own second and
  // the text reads as exactly that second.
  int wrong = 0;
  for (int h = 0; h < 24; ++h) {
    for (int m = 0; m < 60; ++m) {
      for (int s = 0; s < 60; ++s) {
        const std::string expected = ExpectedText(h, m, s);
        // Whole seconds up to 86399 are exact in a float, so the comparison below needs no
        // tolerance.
        const float own = static_cast<float>((h * 60 + m) * 60 + s);
        for (int hh = 0; hh < 100; ++hh) {
          const float reading = Reading(h, m, s, hh);
          if (WholePart(reading) != own || MakeTimeText(reading).View() != expected) {
            if (++wrong <= 5) {
              ADD_FAILURE() << h << ":" << m << ":" << s << "." << hh << " gave "
                            << MakeTimeText(reading).View() << ", expected " << expected;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(MakeTimeText, SevenCharacterTexts) {
  EXPECT_EQ(MakeTimeText(Reading(0, 50, 0, 0)).View(), " .50000");
  EXPECT_EQ(MakeTimeText(Reading(9, 0, 0, 0)).View(), " 9.0000");
  // One second later the fraction has four digits, 5001, and the text is back to eight characters.
  EXPECT_EQ(MakeTimeText(Reading(0, 50, 1, 0)).View(), " .500100");
}

TEST(SecondsOfDay, LastHundredthOfTheDayStaysInItsSecond) {
  const float last = Reading(23, 59, 59, 99);
  EXPECT_EQ(WholePart(last), 86399.0f);
  // Singles of this size lie 1/128 apart, so 86399.99 is held as the nearest one, 86399.9921875.
  // It must not reach 86400, which would be past the end of the day.
  EXPECT_EQ(last, 86400.0f - 1.0f / 128.0f);
}

}  // namespace
}  // namespace zorvek
