/*
 * Checks the number rules beneath the option values: ParseNumber reads the number at the start of
 * a text, RoundToLong makes it a 32-bit whole number, and FormatLong writes one back. ParseNumber
 * yields 0 when there is no number and ignores what follows one, so it raises an error just for
 * overflow and for a type mark that does not fit. The tables are grouped by rule and share two
 * tests, one for values and one for error numbers.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

#include "RaisedNumber.h"
#include "base/NumberedError.h"
#include "cmdline/NumberRules.h"
#include "CaseNames.h"

namespace zorvek {
namespace {

using test_support::RaisedNumber;

struct NumberCase {
  std::string text;
  double value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseNumberValues : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberValues, ReadsTheLeadingNumber) {
  // The value is compared exactly, without a tolerance, so the expected literals also fix how the
  // parser rounds. Since 0.0 equals -0.0, the sign has to be compared on its own.
  const double got = ParseNumber(GetParam().text);
  EXPECT_EQ(got, GetParam().value);
  EXPECT_EQ(std::signbit(got), std::signbit(GetParam().value));
}

// Reading stops at the first character that cannot continue the number, so "1.5.3" gives 1.5 and
// "ABC" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ParseNumberValues,
    ::testing::Values(NumberCase{"", 0.0}, NumberCase{"2", 2.0}, NumberCase{"02", 2.0},
                      NumberCase{"+2", 2.0}, NumberCase{"2X", 2.0}, NumberCase{"2E0", 2.0},
                      NumberCase{"-2.5", -2.5}, NumberCase{".5", 0.5}, NumberCase{"1.5.3", 1.5},
                      NumberCase{"9600.4", 9600.4}, NumberCase{"0.1", 0.1},
                      NumberCase{"ABC", 0.0}, NumberCase{"12ABC", 12.0},
                      // Only zeros, or no digit at all, give +0.
                      NumberCase{"-", 0.0}, NumberCase{"-0", 0.0}, NumberCase{"-0.000E5", 0.0},
                      NumberCase{"0E99999999", 0.0}, NumberCase{"E5", 0.0}),
    test_support::NamedByText<&NumberCase::text>());

// D works as E does, in either case. An exponent letter without digits after it adds nothing: "1E"
// and "1D-" are 1. 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even
// one below.
INSTANTIATE_TEST_SUITE_P(
    Exponent, ParseNumberValues,
    ::testing::Values(NumberCase{"2.4E3", 2400.0}, NumberCase{"2.4d3", 2400.0},
                      NumberCase{"1e-2", 0.01}, NumberCase{"1E+2", 100.0}, NumberCase{"1E", 1.0},
                      NumberCase{"1D-", 1.0}, NumberCase{"1EX", 1.0},
                      NumberCase{"2.2250738585072014E-308", DBL_MIN},
                      NumberCase{"9007199254740993", 9007199254740992.0},
                      NumberCase{"1.7976931348623157E307", 1.7976931348623157e307}),
    test_support::NamedByText<&NumberCase::text>());

// Blanks, tabs, carriage returns and line feeds are skipped anywhere in a decimal number, even
// between its sign, point and exponent: "- 1 . 5 e - 1" is read as -1.5e-1.
INSTANTIATE_TEST_SUITE_P(
    BlanksInside, ParseNumberValues,
    ::testing::Values(NumberCase{"1 2", 12.0}, NumberCase{"1\t2", 12.0},
                      NumberCase{" \t\n5", 5.0}, NumberCase{"\r5", 5.0},
                      NumberCase{"- 1 . 5 e - 1", -0.15}, NumberCase{"1\r\n2", 12.0}),
    test_support::NamedByText<&NumberCase::text>());

// Doubles just above 1 lie about 2.2E-16 apart, so the halfway point is near 1.11E-16. The 19
// digits of 1.000000000000000112 are cut to 18, which leaves 1.1E-16 and gives 1;
// 1.00000000000000012 has 18 digits and goes up. Leading zeros are not counted. Of the 20 digits
// in 12345678901234567890 the last two are dropped, but they still scale the rest by 100.
INSTANTIATE_TEST_SUITE_P(
    SignificantDigits, ParseNumberValues,
    ::testing::Values(
        // The 19th and 20th digits would round up; only 18 are used.
        NumberCase{"1.0000000000000001111", 1.0},
        NumberCase{"1.00000000000000011", 1.0}, NumberCase{"1.000000000000000112", 1.0},
        NumberCase{"1.00000000000000012", 1.0000000000000002},
        // Further digits before the point still move it.
        NumberCase{"12345678901234567890", 12345678901234567800.0},
        NumberCase{"1234567890123456789012.5", 1.23456789012345678e21},
        NumberCase{"0.0000000000000000000001234567890123456789", 1.23456789012345678e-22},
        NumberCase{"000000000000000000000000001.5", 1.5}),
    test_support::NamedByText<&NumberCase::text>());

// A value too small gives zero without an error and keeps its sign, unlike "-0" in the decimal
// table. The smallest double is about 4.94E-324: 3E-324 is more than half of it and rounds up,
// 2E-324 is less and becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Underflow, ParseNumberValues,
    ::testing::Values(NumberCase{"1E-400", 0.0}, NumberCase{"-1E-400", -0.0},
                      NumberCase{"1E-99999999999999999999", 0.0},
                      NumberCase{"1E-320", 1e-320}, NumberCase{"-1E-320", -1e-320},
                      NumberCase{"3E-324", std::numeric_limits<double>::denorm_min()},
                      NumberCase{"2E-324", 0.0}),
    test_support::NamedByText<&NumberCase::text>());

// "&H" starts hexadecimal and "&O" or a bare "&" octal, so "&8" has no valid digit and gives 0.
// "&HFFFF" is 65535 taken as a 16-bit pattern, hence -1, while "&H10000" needs a 17th bit and
// stays 65536. From "&H123456789ABCDEF" the low 32 bits 89ABCDEF remain, 2309737967, and less 2^32
// that is -1985229329. A sign after the prefix applies to the finished value.
INSTANTIATE_TEST_SUITE_P(
    Radix, ParseNumberValues,
    ::testing::Values(NumberCase{"&H2580", 9600.0}, NumberCase{"&h2580", 9600.0},
                      NumberCase{"&HfF", 255.0}, NumberCase{"&O17", 15.0},
                      NumberCase{"&17", 15.0}, NumberCase{"&8", 0.0}, NumberCase{"&H", 0.0},
                      NumberCase{"&HG1", 0.0}, NumberCase{" \t&H10", 16.0},
                      // Nothing is skipped after the "&".
                      NumberCase{"&H 1", 0.0}, NumberCase{"&H1 2", 1.0},
                      NumberCase{"&H+10", 16.0}, NumberCase{"&H-10", -16.0},
                      NumberCase{"&H-1", -1.0},
                      // A 16-bit pattern reads as a short unless "&" follows.
                      NumberCase{"&HFFFF", -1.0}, NumberCase{"&H8000", -32768.0},
                      NumberCase{"&HFFFF&", 65535.0}, NumberCase{"&H10000", 65536.0},
                      NumberCase{"&H7FFFFFFF", 2147483647.0}, NumberCase{"&HFFFFFFFF", -1.0},
                      NumberCase{"&H-80000000&", -2147483648.0},
                      NumberCase{"&O37777777777", -1.0},
                      // Beyond 32 bits the low 32 bits are kept.
                      NumberCase{"&H100000001", 1.0}, NumberCase{"&H123456789ABCDEF", -1985229329.0}),
    test_support::NamedByText<&NumberCase::text>());

// The marks "%" and "&" limit the value to 16 and 32 bits, including both ends of the range, while
// "#" and "!" also allow a point or an exponent. "&HFFFF%" passes because the pattern has already
// become -1 when the range is checked. Text after the mark is ignored.
INSTANTIATE_TEST_SUITE_P(
    TypeMarksMet, ParseNumberValues,
    ::testing::Values(NumberCase{"5%", 5.0}, NumberCase{"5&", 5.0}, NumberCase{"5#", 5.0},
                      NumberCase{"5.5!", 5.5}, NumberCase{"1E2#", 100.0}, NumberCase{"5 %", 5.0},
                      NumberCase{"-0%", 0.0}, NumberCase{"32767%", 32767.0},
                      NumberCase{"-32768%", -32768.0}, NumberCase{"2147483647&", 2147483647.0},
                      NumberCase{"-2147483648&", -2147483648.0}, NumberCase{"&HFFFF%", -1.0},
                      NumberCase{"&H7FFFFFFF&", 2147483647.0}, NumberCase{"&O7%", 7.0},
                      NumberCase{"5%X", 5.0}),
    test_support::NamedByText<&NumberCase::text>());

struct ErrorCase {
  std::string text;
  int number;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseNumberErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseNumberErrors, RaisesItsNumber) {
  EXPECT_EQ(RaisedNumber([] { ParseNumber(GetParam().text); }), GetParam().number);
}

// The 250 nines and "E99" make 253 characters, few enough for the exponent to be read. The nines
// alone are about 1E250, which a double can hold; the exponent takes them to about 1E349.
INSTANTIATE_TEST_SUITE_P(
    Overflow, ParseNumberErrors,
    ::testing::Values(ErrorCase{"1E400", error::Overflow}, ErrorCase{"-1E309", error::Overflow},
                      ErrorCase{"1E99999999999999999999", error::Overflow},
                      // Reaching the largest double is already too much.
                      ErrorCase{"1.7976931348623157E308", error::Overflow},
                      ErrorCase{"1.797693134862315799E308", error::Overflow},
                      ErrorCase{std::string(250, '9') + "E99", error::Overflow},
                      // Overflow is found before the type mark is looked at.
                      ErrorCase{"1E400%", error::Overflow}),
    test_support::NamedByText<&ErrorCase::text>());

// For "%" and "&" the form counts as well as the value: "1.0&" and "1E2%" are whole numbers but
// hold a point or an exponent, and even the bare E in "1E&" is refused. A mark also needs a digit
// before it. "&H80000000&" is 2147483648, one above the range, because the mark keeps it from
// being read as a negative pattern.
INSTANTIATE_TEST_SUITE_P(
    TypeMismatch, ParseNumberErrors,
    ::testing::Values(ErrorCase{"1.5%", error::TypeMismatch}, ErrorCase{"40000%", error::TypeMismatch},
                      ErrorCase{"%", error::TypeMismatch}, ErrorCase{"32768%", error::TypeMismatch},
                      ErrorCase{"-32769%", error::TypeMismatch}, ErrorCase{"1E2%", error::TypeMismatch},
                      ErrorCase{"1E&", error::TypeMismatch}, ErrorCase{"1.0&", error::TypeMismatch},
                      ErrorCase{"2147483648&", error::TypeMismatch},
                      ErrorCase{"99999999999999999999&", error::TypeMismatch},
                      ErrorCase{"&HFFFFFFFF&", error::TypeMismatch},
                      ErrorCase{"&H80000000&", error::TypeMismatch},
                      ErrorCase{"&H100000000&", error::TypeMismatch},
                      ErrorCase{"&H10000%", error::TypeMismatch}, ErrorCase{"&H%", error::TypeMismatch},
                      ErrorCase{"&H&", error::TypeMismatch},
                      // A leading carriage return is skipped only as part of a decimal
                      // number, which then ends at the "&" without a digit.
                      ErrorCase{"\r&H10", error::TypeMismatch}),
    test_support::NamedByText<&ErrorCase::text>());

// Skipped blanks count towards the limit. With 253 blanks between them the 2 is character 255 and
// joins the 1 to make 12; one blank more and it is not seen. In the last case 254 zeros and the 1
// use up the limit, so the fraction and the mark play no part and the value is 1.
TEST(ParseNumber, ExaminesAtMost255Characters) {
  const auto spacedOut = [](char first, std::size_t spaces, char last) {
    std::string text(1, first);
    text.append(spaces, ' ');
    text += last;
    return text;
  };
  EXPECT_EQ(ParseNumber(std::string(254, ' ') + "5"), 5.0);
  EXPECT_EQ(ParseNumber(std::string(255, ' ') + "5"), 0.0);
  EXPECT_EQ(ParseNumber(spacedOut('1', 253, '2')), 12.0);
  EXPECT_EQ(ParseNumber(spacedOut('1', 254, '2')), 1.0);
  // The mark would be the 256th character.
  EXPECT_EQ(ParseNumber(std::string(254, '0') + "1.5%"), 1.0);
}

TEST(ParseNumber, EndsAtANulByte) {
  // The lengths are given so that the strings hold the NUL and what follows it. The literal is in
  // two pieces because "\02" would be a single octal escape.
  EXPECT_EQ(ParseNumber(std::string("1\0" "2", 3)), 1.0);
  // Were the "%" read, the fraction before it would raise a type mismatch.
  EXPECT_EQ(ParseNumber(std::string("1.5\0%", 5)), 1.5);
}

// 0.49999999999999994 is the largest double below 0.5; adding 0.5 and cutting off the fraction
// would give 1, because the sum itself rounds to 1. The ties at the ends of the range stay inside
// it: -2147483648.5 goes to the even -2147483648.
TEST(RoundToLong, TiesGoToTheEvenNeighbour) {
  const std::pair<double, std::int32_t> cases[] = {
      {0.5, 0},  {1.5, 2},   {2.5, 2},          {-0.5, 0},          {-1.5, -2},
      {-2.5, -2}, {0.49999999999999994, 0}, {0.5000000000000001, 1}, {-0.6, -1},
      {2147483646.5, 2147483646}, {2147483647.4, 2147483647}, {-2147483648.5, -2147483648},
      {-0.0, 0}, {1e-300, 0}};
  for (const auto& [value, rounded] : cases) EXPECT_EQ(RoundToLong(value), rounded) << value;
}

// The range is checked on the rounded value: 2147483647.5 is a tie whose even neighbour is
// 2147483648, one too many, while 2147483647.4 still passes. Infinities and NaN raise the same
// number.
TEST(RoundToLong, RaisesOverflowOutsideTheRangeAfterRounding) {
  const double cases[] = {2147483647.5, 2147483648.0, -2147483648.6, -2147483649.0, 1e10,
                          4503599627370497.0, -1e300, std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double value : cases) EXPECT_EQ(RaisedNumber([value] { RoundToLong(value); }), error::Overflow) << value;
}

// A number that is not negative gets a blank where the minus sign would stand, so text made from
// it starts with that blank.
TEST(FormatLong, HasASignPosition) {
  EXPECT_EQ(FormatLong(9600), " 9600");
  EXPECT_EQ(FormatLong(-1), "-1");
  EXPECT_EQ(FormatLong(0), " 0");
  EXPECT_EQ(FormatLong(5), " 5");
  EXPECT_EQ(FormatLong(2147483647), " 2147483647");
  // Written as a difference because 2147483648 does not fit a 32-bit int, and the minus sign is
  // applied only after the literal.
  EXPECT_EQ(FormatLong(-2147483647 - 1), "-2147483648");
}

}  // namespace
}  // namespace zorvek
