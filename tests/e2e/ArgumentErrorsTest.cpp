/*
 * Runs the tool with command lines that end in a numbered fatal error and compares its whole
 * output. Each ArgumentError row supplies the arguments, the error number and the explanation; the
 * one test body turns the number into the console line through FatalLine and puts "zorvek: "
 * before the explanation. A further case needs only a further row.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "VisibleText.h"

namespace zorvek::e2e {
namespace {

// Errors 5, 6 and 13: stdout carries the trap's line as always; stderr
// names the argument and the rule it broke.
struct ArgumentError {
  const char* name;
  std::vector<std::string> arguments;
  int number;
  std::string explanation;
  friend void PrintTo(const ArgumentError& test, std::ostream* out) { *out << test.name; }
};

class ArgumentErrors : public ::testing::TestWithParam<ArgumentError> {};

TEST_P(ArgumentErrors, NameTheArgumentOnStandardError) {
  const ArgumentError& error = GetParam();
  VirtualCalculator calculator;
  const RunResult result = calculator.Run(ZorvekWith(error.arguments));

  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  // The two streams end their lines differently: CR LF on the console, LF alone on standard error.
  EXPECT_EQ(vcalc::VisibleText(result.console), vcalc::VisibleText(FatalLine(error.number) + "\r\n"));
  EXPECT_EQ(vcalc::VisibleText(result.errors), vcalc::VisibleText("zorvek: " + error.explanation + "\n"));
  EXPECT_FALSE(result.Port(1).openSeenAt.has_value());
}

// In CountTooLarge, 2147483648 is one above the largest 32-bit int, the smallest count that
// overflows it; the option is typed as /n and told as /N.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ArgumentErrors,
    ::testing::Values(
        ArgumentError{"EmptyOption", {"//N2"}, 5,
                      "argument 1 is an empty option, a \"/\" alone: an option is \"/\" and its letter, "
                      "as in /C2; remove the extra \"/\""},
        ArgumentError{"CountTooLarge", {"/n2147483648"}, 6,
                      "/N2147483648: the value 2147483648 is outside -2147483648 to 2147483647; "
                      "/N takes 1 to 2147483647, or -1 for no limit"},
        ArgumentError{"UnmetTypeMark", {"/C2", "/N1.5%"}, 13,
                      "/N1.5%: the type mark \"%\" needs digits without a decimal point or an exponent; "
                      "leave the mark out"}),
    CaseName<ArgumentError>);

}  // namespace
}  // namespace zorvek::e2e
