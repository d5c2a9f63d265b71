#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "VisibleText.h"

namespace zorvek::e2e {
namespace {

// A numbered error ends the run with the trap's line alone: no usage block,
// no line sent, exit status 1.
struct Fatal {
  const char* name;
  std::vector<std::string> arguments;
  int number;
  bool com2Missing = false;
  friend void PrintTo(const Fatal& test, std::ostream* out) { *out << test.name; }
};

class FatalErrors : public ::testing::TestWithParam<Fatal> {};

TEST_P(FatalErrors, EndInTheTrapsLineAlone) {
  const Fatal& fatal = GetParam();
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith(fatal.arguments);
  if (fatal.com2Missing) options.devices[1] = "/nonexistent/zorvek-com2";
  const RunResult result = calculator.Run(options);

  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(vcalc::VisibleText(result.console), vcalc::VisibleText(FatalLine(fatal.number) + "\r\n"));
  ExpectOneDiagnosticLine(result);
  for (int port = 1; port <= 2; ++port) {
    EXPECT_TRUE(result.Port(port).received.Bytes().empty()) << "COM" << port;
    EXPECT_FALSE(result.Port(port).openSeenAt.has_value()) << "COM" << port << " was opened";
  }
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, FatalErrors,
    ::testing::Values(Fatal{"ExponentOverflowsTheCount", {"/N1E10"}, 6},
                      Fatal{"CountPastTheSigned32BitRange", {"/N2147483648"}, 6},
                      // The number is read before the key is looked at.
                      Fatal{"OverflowBeforeAnUnknownKey", {"/X99999999999"}, 6},
                      Fatal{"FractionUnderTheIntegerMark", {"/N1.5%"}, 13},
                      // A "/" that a blank or another "/" ends at once.
                      Fatal{"EmptyArgumentBeforeABlank", {"/", "/C2"}, 5},
                      Fatal{"EmptyArgumentBeforeASlash", {"//N2"}, 5},
                      Fatal{"Com2MappedToAMissingDevice", {"/C2"}, 68, true}),
    CaseName<Fatal>);

}  // namespace
}  // namespace zorvek::e2e
