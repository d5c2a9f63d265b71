/*
 * Feeds whole tails to DecodeCommandLine and checks its ways to end: settings for a run, a message
 * with the usage block, the help, or a raised error number. The tables go through RunCommandLine,
 * which turns a raised error into an empty outcome with its number and detail. Arguments are first
 * split and counted, then decoded from left to right, and the first one that is rejected, raises
 * an error or asks for help ends the work. The tail is taken as already upper-cased, which is the
 * task of FetchCommandTail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CmdlineFixture.h"
#include "ExpectedExplanations.h"
#include "RaisedNumber.h"
#include "cmdline/CommandLine.h"
#include "CaseNames.h"

namespace zorvek {
namespace {

using test_support::RunCommandLine;
using test_support::UsageOnFile;

struct AcceptedCase {
  std::string tail;
  std::string port;
  std::string speed;
  std::int32_t count;
};

// Found by GoogleTest through the argument's namespace, so a failure shows the tail instead of the
// bytes of the struct.
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class AcceptedTails : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTails, GiveTheirSettingsAndWriteNothing) {
  const auto run = RunCommandLine(GetParam().tail);
  ASSERT_EQ(run.errorNumber, 0);
  EXPECT_EQ(run.outcome, CommandLineOutcome::Run);
  EXPECT_EQ(run.settings.PortDigit, GetParam().port);
  EXPECT_EQ(run.settings.BaudText, GetParam().speed);
  EXPECT_EQ(run.settings.IterationCount, GetParam().count);
  EXPECT_EQ(run.console, "");
}

// Values are read as numbers and rounded to whole ones before they are compared, with ties going
// to the even neighbour: "/C1.5" and "/C2.5" both choose port 2, and "/B9600.4" gives 9600. The
// settings hold the plain form, so "/B&H2580" is stored as "9600". A repeated option replaces the
// earlier one, and a count of -1 is accepted while other negative counts are not.
INSTANTIATE_TEST_SUITE_P(
    Tails, AcceptedTails,
    ::testing::Values(
        AcceptedCase{"", "1", "9600", 1}, AcceptedCase{"/C2 /N5 /B1200", "2", "1200", 5},
        AcceptedCase{"/C2 /C1", "1", "9600", 1}, AcceptedCase{"/C1.5", "2", "9600", 1},
        AcceptedCase{"/C2.5", "2", "9600", 1}, AcceptedCase{"/C02", "2", "9600", 1},
        AcceptedCase{"/C+2", "2", "9600", 1}, AcceptedCase{"/C2X", "2", "9600", 1},
        AcceptedCase{"/C2E0", "2", "9600", 1}, AcceptedCase{"/C2 ", "2", "9600", 1},
        AcceptedCase{"X /C2 Y", "2", "9600", 1}, AcceptedCase{"/B9600.4", "1", "9600", 1},
        AcceptedCase{"/B&H2580", "1", "9600", 1}, AcceptedCase{"/B2.4E3", "1", "2400", 1},
        AcceptedCase{"/C2/B2400/N3", "2", "2400", 3}, AcceptedCase{"/N-1", "1", "9600", -1},
        AcceptedCase{"/N&HFFFF", "1", "9600", -1},
        AcceptedCase{"/N2147483647", "1", "9600", 2147483647},
        AcceptedCase{"/N1.5", "1", "9600", 2}, AcceptedCase{"/N12ABC", "1", "9600", 12},
        AcceptedCase{"/N1\t2", "1", "9600", 12}, AcceptedCase{"/N5%", "1", "9600", 5},
        AcceptedCase{"/N5&", "1", "9600", 5}, AcceptedCase{"/B1200 /B2400", "1", "2400", 1},
        AcceptedCase{"/C2/", "2", "9600", 1}),
    test_support::NamedByText<&AcceptedCase::tail>());

// Decoding does not change case itself: "/c2" handed over directly is rejected as an invalid
// option.
TEST(DecodeCommandLine, LettersArriveUpperCasedFromTheFetchedTail) {
  const std::vector<std::string_view> words = {"/c2", "/b2400", "/n-1"};
  const auto run = RunCommandLine(FetchCommandTail(words));
  EXPECT_EQ(run.outcome, CommandLineOutcome::Run);
  EXPECT_EQ(run.settings.PortDigit, "2");
  EXPECT_EQ(run.settings.BaudText, "2400");
  EXPECT_EQ(run.settings.IterationCount, -1);
}

struct RejectedCase {
  std::string tail;
  // The first line of the console text, without its line end; the usage block follows it.
  std::string message;
};

void PrintTo(const RejectedCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class RejectedTails : public ::testing::TestWithParam<RejectedCase> {};

// A rejection is an ordinary outcome, so no error number may be raised along with it.
TEST_P(RejectedTails, WriteTheirMessageAndTheUsageBlock) {
  const auto run = RunCommandLine(GetParam().tail);
  ASSERT_EQ(run.errorNumber, 0);
  EXPECT_EQ(run.outcome, CommandLineOutcome::Rejected);
  EXPECT_EQ(run.console, GetParam().message + "\r\n" + UsageOnFile);
}

// A key without digits has the value 0, which none of the three accepts. "/C 2" is such a case:
// the blank ends the argument, and the 2 is left outside. Rounding comes before the check, so
// "/C0.5" and "/N-0.4" become 0 and are rejected too. "/C1 /X /C9" reports just /X, because
// decoding stops there.
INSTANTIATE_TEST_SUITE_P(
    Tails, RejectedTails,
    ::testing::Values(
        RejectedCase{"/C3", "Error: Invalid COM"}, RejectedCase{"/C0", "Error: Invalid COM"},
        RejectedCase{"/C", "Error: Invalid COM"}, RejectedCase{"/C0.5", "Error: Invalid COM"},
        RejectedCase{"/C 2", "Error: Invalid COM"}, RejectedCase{"/C-1", "Error: Invalid COM"},
        RejectedCase{"/B4800", "Error: Invalid Baud"}, RejectedCase{"/B", "Error: Invalid Baud"},
        RejectedCase{"/B9601", "Error: Invalid Baud"},
        RejectedCase{"/N0", "Error: Invalid Count"}, RejectedCase{"/N-2", "Error: Invalid Count"},
        RejectedCase{"/N0.4", "Error: Invalid Count"}, RejectedCase{"/N-0.4", "Error: Invalid Count"},
        RejectedCase{"/NABC", "Error: Invalid Count"}, RejectedCase{"/N", "Error: Invalid Count"},
        RejectedCase{"/X", "Error: Invalid option /X"}, RejectedCase{"//", "Error: Invalid option //"},
        // A final blank belongs to the argument, so this is no lone "/".
        RejectedCase{"/C2 / ", "Error: Invalid option / "},
        RejectedCase{"/c2", "Error: Invalid option /c2"},
        RejectedCase{"/C1 /X /C9", "Error: Invalid option /X"},
        // An echoed control byte is shown, not obeyed; every other byte,
        // the tab and an 8-bit code page's letters included, is echoed as
        // stored.
        RejectedCase{"/X\x1b]0;T\a\x1b[2J", "Error: Invalid option /X\\x1b]0;T\\x07\\x1b[2J"},
        RejectedCase{"/X\t\x7f\xc2\x9b\xff", "Error: Invalid option /X\t\\x7f\\xc2\\x9b\xff"},
        RejectedCase{"/X\xe4\x9b\xe2\x80\xae", "Error: Invalid option /X\xe4\\x9b\\xe2\\x80\\xae"},
        RejectedCase{"/X\\x1b\xc3\xa9~", "Error: Invalid option /X\\x1b\xc3\xa9~"},
        // The help is never reached after a rejected argument.
        RejectedCase{"/C9 /?", "Error: Invalid COM"},
        // A later lone "/" is never looked at.
        RejectedCase{"/C9 /", "Error: Invalid COM"}, RejectedCase{"/C9 / /C2", "Error: Invalid COM"},
        // Counting comes before any decoding.
        RejectedCase{"/X /A /B /C /D", "Error: too many arguments"},
        RejectedCase{"/ /A /B /C /D", "Error: too many arguments"},
        RejectedCase{"/A /B /C /D /E", "Error: too many arguments"}),
    test_support::NamedByText<&RejectedCase::tail>());

struct ErrorCase {
  std::string tail;
  int number;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class FailingTails : public ::testing::TestWithParam<ErrorCase> {};

// The number leaves as an exception, so no outcome is set, and neither a message nor the usage
// block reaches the console.
TEST_P(FailingTails, RaiseTheirNumberWithoutAMessage) {
  const auto run = RunCommandLine(GetParam().tail);
  EXPECT_FALSE(run.outcome.has_value());
  EXPECT_EQ(run.errorNumber, GetParam().number);
  EXPECT_EQ(run.console, "");
}

// Error 6 is a number too large, either for a double, as 1E400, or for 32 bits after rounding, as
// 2147483648. Error 13 is a type mark that does not suit its number. Error 5 is an empty option:
// "//C2" splits into "/" and "/C2", and the first has no letter. Since the value is read first,
// "/?1E400" raises 6 instead of showing the help.
INSTANTIATE_TEST_SUITE_P(
    Tails, FailingTails,
    ::testing::Values(ErrorCase{"/N2147483648", 6}, ErrorCase{"/N1E10", 6}, ErrorCase{"/N1E400", 6},
                      ErrorCase{"/N-2147483649", 6}, ErrorCase{"/N1.5%", 13},
                      ErrorCase{"/N40000%", 13}, ErrorCase{"/N%", 13},
                      // The value is read before the key is looked at.
                      ErrorCase{"/X99999999999", 6}, ErrorCase{"/?1E400", 6}, ErrorCase{"/?%", 13},
                      ErrorCase{"/C2 //N5", 5}, ErrorCase{"/ /C2", 5}, ErrorCase{"//C2", 5}),
    test_support::NamedByText<&ErrorCase::tail>());

// Standard error is told the argument and the rule it broke.
TEST(DecodeCommandLine, ARaisedErrorNamesItsArgumentAndTheRule) {
  // The detail begins with the argument as given, or with its position, counted from 1, when it is
  // an empty option. The broken rule follows. For a number too large, a known key adds the values
  // it takes, so /X99999999999 ends after the range. For a type mark, the advice is to leave it
  // out: 40000 is too large for "%" but would be a valid count without it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/ /C1", test_support::EmptyOptionInArgument1},
      {"/C2 //N2", "argument 2 is an empty option, a \"/\" alone: an option is \"/\" and its letter, "
                   "as in /C2; remove the extra \"/\""},
      {"/N2147483648", test_support::CountPastTheRange},
      {"/N1E10", "/N1E10: the value 10000000000 is outside -2147483648 to 2147483647; "
                 "/N takes 1 to 2147483647, or -1 for no limit"},
      {"/C1E400", "/C1E400: the number is too large to be read (beyond about 1.8E+308); /C takes 1 or 2"},
      {"/B-1D309", "/B-1D309: the number is too large to be read (beyond about 1.8E+308); "
                   "/B takes 1200, 2400 or 9600"},
      {"/X99999999999", "/X99999999999: the value 99999999999 is outside -2147483648 to 2147483647"},
      {"/N1.5%", test_support::FractionUnderTheIntegerMark},
      {"/N%", "/N%: the type mark \"%\" needs digits without a decimal point or an exponent; "
              "leave the mark out"},
      {"/N40000%", "/N40000%: the type mark \"%\" needs a value from -32768 to 32767; leave the mark out"},
      {"/B&HFFFFFFFF&",
       "/B&HFFFFFFFF&: the type mark \"&\" needs a value from -2147483648 to 2147483647; "
       "leave the mark out"},
  };
  for (const auto& [tail, detail] : cases) {
    const auto run = RunCommandLine(tail);
    // The numbers themselves are checked by FailingTails; here it is enough that an error was
    // raised.
    EXPECT_NE(run.errorNumber, 0) << tail;
    EXPECT_EQ(run.errorDetail, detail) << tail;
  }
}

// What follows the help is not decoded, so the invalid /C9 in "/? /C9" raises no complaint. What
// stands before it is: "/C9 /?" is rejected. Extra text in the help argument does no harm as long
// as its value can be read, as in "/?X" and "/?5".
TEST(DecodeCommandLine, HelpEndsDecodingWhateverFollows) {
  for (std::string_view tail : {"/?", "/?X", "/? /C9", "/?5", "/C2 /? /"}) {
    const auto run = RunCommandLine(tail);
    EXPECT_EQ(run.outcome, CommandLineOutcome::HelpShown) << tail;
    EXPECT_TRUE(run.console.starts_with("ZORVEK V1.0 - ")) << tail;
    EXPECT_FALSE(run.console.starts_with("Error")) << tail;
  }
}

TEST(DecodeCommandLine, ALongUnrecognisedArgumentMovesToTheNextLine) {
  const std::string fits = "/X" + std::string(56, 'A');  // 58 characters: exactly the room left
  EXPECT_EQ(RunCommandLine(fits).console, "Error: Invalid option " + fits + "\r\n" + UsageOnFile);
  // The lead takes 22 of the 80 columns, so a 59th character no longer fits. The argument then
  // moves to the next line as a whole, and the blank that ends the lead stays behind on the first
  // line.
  const std::string tooLong = fits + "B";
  EXPECT_EQ(RunCommandLine(tooLong).console,
            "Error: Invalid option \r\n" + tooLong + "\r\n" + UsageOnFile);
}

TEST(DecodeCommandLine, OnTheScreenLinesEndWithALineFeedOnly) {
  test_support::ScriptedPlatform platform;
  // Set before RunCommandLine, which makes the Console that asks for it.
  platform.screen = true;
  const auto run = RunCommandLine("/C3", platform);
  EXPECT_EQ(run.console, "Error: Invalid COM\n" + test_support::UsageBlockEndingWith("\n"));
}

// Counted from 0, write 4 is the line end of the syntax line, so that line arrives complete but
// unended and nothing of the block follows it.
TEST(DecodeCommandLine, AConsoleFaultLeavesTheUsageBlockUnfinished) {
  test_support::ScriptedPlatform platform;
  // Writes: the message, its line end, the empty line, the syntax line, its line end.
  platform.failConsoleFromWrite = 4;
  // A number other than the 57 met elsewhere shows that the platform's own number is passed on.
  platform.consoleError = 68;
  // Made here and not by RunCommandLine, because the same Console must outlive the error to be
  // asked for its column.
  Console console(platform);
  RunSettings settings;
  EXPECT_EQ(test_support::RaisedNumber([&] { DecodeCommandLine("/C3", console, settings); }), 68);
  const std::string syntax = "ZORVEK [/C{1|2}] [/B{1200|2400|9600}] [/N{n}]";
  EXPECT_EQ(platform.console, "Error: Invalid COM\r\n\r\n" + syntax);
  // The trap's line carries on from where the syntax line stopped.
  EXPECT_TRUE(test_support::StandsAtColumn(console, platform, syntax.size())) << platform.console;
}

}  // namespace
}  // namespace zorvek
