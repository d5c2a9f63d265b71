#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "ExpectedExplanations.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

// A numbered error ends the run with the trap's line alone: no usage block,
// no line sent, exit status 1. Standard error explains it in one line; where
// the case gives the explanation, exactly that one.
struct Fatal {
  const char* name;
  std::vector<std::string> arguments;
  int number;
  bool com2Missing = false;
  std::string explanation = {};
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
  EXPECT_EQ(VisibleText(result.console), VisibleText(FatalLine(fatal.number) + "\r\n"));
  ExpectOneDiagnosticLine(result);
  if (!fatal.explanation.empty()) {
    EXPECT_EQ(VisibleText(result.errors), VisibleText("zorvek: " + fatal.explanation + "\n"));
  }
  for (int port = 1; port <= 2; ++port) {
    EXPECT_TRUE(result.Port(port).received.Bytes().empty()) << "COM" << port;
    EXPECT_EQ(result.Port(port).opens, 0u) << "COM" << port << " was opened";
  }
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, FatalErrors,
    ::testing::Values(Fatal{"ExponentOverflowsTheCount", {"/N1E10"}, 6},
                      Fatal{"CountPastTheSigned32BitRange", {"/n2147483648"}, 6, false,
                            std::string(zorvek::test_support::CountPastTheRange)},
                      // The number is read before the key is looked at.
                      Fatal{"OverflowBeforeAnUnknownKey", {"/X99999999999"}, 6},
                      Fatal{"FractionUnderTheIntegerMark", {"/C2", "/N1.5%"}, 13, false,
                            std::string(zorvek::test_support::FractionUnderTheIntegerMark)},
                      // A "/" that a blank or another "/" ends at once.
                      Fatal{"EmptyArgumentBeforeABlank", {"/", "/C2"}, 5},
                      Fatal{"EmptyArgumentBeforeASlash", {"//N2"}, 5, false,
                            std::string(zorvek::test_support::EmptyOptionInArgument1)},
                      Fatal{"Com2MappedToAMissingDevice", {"/C2"}, 68, true}),
    CaseName<Fatal>);

// No storage, from the first allocation on, is error 7 through the trap,
// with everything given back; never a death by std::terminate. The limits
// run from where the loader itself gives up (the tool never starts) to
// where the run has all it needs.
TEST(FatalErrors, NoStorageAtAnyStepIsError7) {
#ifdef ZORVEK_SANITIZED_BINARY
  GTEST_SKIP() << "the sanitizers' runtime needs far more than these limits for itself";
#endif
  if (const char* traced = std::getenv("ZORVEK_E2E_TRACE_DIR"); traced != nullptr && *traced != '\0') {
    GTEST_SKIP() << "strace starts under the limit too, and needs more than it";
  }
  std::size_t trapped = 0;
  std::size_t ran = 0;
  for (rlim_t kilobytes = 200; kilobytes <= 420; kilobytes += 10) {
    SCOPED_TRACE("RLIMIT_DATA " + std::to_string(kilobytes) + " KB");
    VirtualCalculator calculator;
    RunOptions options = ZorvekWith({"/N1"});
    options.dataLimit = kilobytes * 1024;
    const RunResult result = calculator.Run(options);
    ASSERT_EQ(result.status.kind, vcalc::ExitStatus::Kind::Exited) << Describe(result) << "\n" << result.errors;
    if (result.status.code == 127) {
      // The loader could not map the libraries: the tool never ran.
      EXPECT_EQ(trapped + ran, 0u) << "a smaller limit got further";
      EXPECT_EQ(result.Port(1).opens, 0u);
      continue;
    }
    if (result.status.code == 1) {
      ++trapped;
      EXPECT_EQ(result.console, FatalLine(7) + "\r\n");
      EXPECT_NE(result.errors.find("zorvek: error 7: Out of memory"), std::string::npos) << result.errors;
    } else {
      ++ran;
      EXPECT_EQ(result.status.code, 0) << result.errors;
      ExpectTimeLines(result.Port(1), 1);
    }
    ExpectLeftAsFound(result);
  }
  EXPECT_GT(trapped, 0u);
  EXPECT_GT(ran, 0u);
}

// Words that do not fit where the tool itself does: error 7 before the
// command line is looked at, where with storage enough they are too many.
TEST(FatalErrors, WordsWithoutStorageForThemAreError7) {
#ifdef ZORVEK_SANITIZED_BINARY
  GTEST_SKIP() << "the sanitizers' runtime needs far more than this limit for itself";
#endif
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith(std::vector<std::string>(30000, "/N1"));
  options.dataLimit = rlim_t{800} * 1024;
  const RunResult result = calculator.Run(options);

  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result) << "\n" << result.errors;
  EXPECT_EQ(result.console, FatalLine(7) + "\r\n");
  EXPECT_EQ(result.errors.find("zorvek: error 7: Out of memory"), 0u) << result.errors;
  EXPECT_EQ(result.Port(1).opens, 0u);
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
