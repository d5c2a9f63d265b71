#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

std::vector<std::string> MessageAndUsage(std::vector<std::string> message) {
  for (const std::string& line : UsageBlock()) message.push_back(line);
  return message;
}

struct Rejection {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> lines;
  int exitStatus;
  friend void PrintTo(const Rejection& test, std::ostream* out) { *out << test.name; }
};

class ConsoleOutput : public ::testing::TestWithParam<Rejection> {};

TEST_P(ConsoleOutput, IsExactlyTheseLinesWithCrLfOnAPipe) {
  const Rejection& rejection = GetParam();
  VirtualCalculator calculator;
  const RunResult result = calculator.Run(ZorvekWith(rejection.arguments));

  EXPECT_TRUE(result.status.ExitedWith(rejection.exitStatus)) << Describe(result);
  EXPECT_EQ(result.console, Joined(rejection.lines, "\r\n")) << VisibleText(result.console);
  EXPECT_TRUE(result.Port(1).received.Bytes().empty());
  EXPECT_EQ(result.Port(1).opens, 0u) << "a rejected command line opened the port";
  ExpectLeftAsFound(result);
}

// "Error: Invalid option " leaves 58 columns: an argument of 58 characters
// still fits on its line, one of 59 starts the next.
const std::string Fits = "/" + std::string(57, 'X');
const std::string TooLong = "/" + std::string(58, 'X');

INSTANTIATE_TEST_SUITE_P(
    Rejections, ConsoleOutput,
    ::testing::Values(Rejection{"InvalidCom", {"/C3"}, MessageAndUsage({"Error: Invalid COM"}), 2},
                      Rejection{"InvalidBaud", {"/B4800"}, MessageAndUsage({"Error: Invalid Baud"}), 2},
                      Rejection{"InvalidCount", {"/N0"}, MessageAndUsage({"Error: Invalid Count"}), 2},
                      Rejection{"TooManyArguments",
                                {"/C1", "/C1", "/C1", "/C1", "/C1"},
                                MessageAndUsage({"Error: too many arguments"}),
                                2},
                      Rejection{"ShortOption", {"/q"}, MessageAndUsage({"Error: Invalid option /Q"}), 2},
                      Rejection{"OptionFillingTheLine", {Fits}, MessageAndUsage({"Error: Invalid option " + Fits}), 2},
                      // Control bytes echoed are shown, never obeyed; printable ones stay.
                      Rejection{"OptionWithControlBytes",
                                {"/x\x1b]0;t\a\x1b[2J\\\xc3\xa9"},
                                MessageAndUsage({"Error: Invalid option /X\\x1b]0;T\\x07\\x1b[2J\\\xc3\xa9"}),
                                2},
                      // The tab and a letter of an 8-bit code page stay; a
                      // right-to-left override is shown.
                      Rejection{"OptionInAnEightBitCodePage",
                                {"/x\t\xe4\xe2\x80\xae"},
                                MessageAndUsage({"Error: Invalid option /X\t\xe4\\xe2\\x80\\xae"}),
                                2},
                      Rejection{"OptionTooLongForTheLine", {TooLong}, MessageAndUsage({"Error: Invalid option ", TooLong}),
                                2}),
    CaseName<Rejection>);

// Its wording is checked in-process; here, that the real binary shows it,
// whole, and touches no port.
TEST(ExtendedHelp, IsSeventeenCrLfLinesFromTheTitleAndOpensNoPort) {
  VirtualCalculator calculator;
  const RunResult result = calculator.Run(ZorvekWith({"/?"}));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(result.console.ends_with("\r\n")) << VisibleText(result.console);
  const std::vector<std::string> lines = result.ConsoleLines("\r\n");
  ASSERT_EQ(lines.size(), 17u) << VisibleText(result.console);
  EXPECT_EQ(lines[0], zorvek::test_support::HelpTitle);
  EXPECT_EQ(result.errors, "");
  for (int port = 1; port <= 2; ++port) {
    EXPECT_EQ(result.Port(port).opens, 0u) << "COM" << port << " was opened";
  }
  ExpectLeftAsFound(result);
}

// The tool ends its lines with CR LF itself when the console is not a
// screen; on the screen it writes "\n" and the terminal adds the CR, so on
// the terminal's far side both read CR LF, and a doubled CR gives it away.
struct Sink {
  const char* name;
  ConsoleSink console;
  friend void PrintTo(const Sink& test, std::ostream* out) { *out << test.name; }
};

class LineEnds : public ::testing::TestWithParam<Sink> {};

TEST_P(LineEnds, AreCrLfOnTheFarSide) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/C3"});
  options.console = GetParam().console;
  char pattern[] = "/tmp/zorvek-e2e-console-XXXXXX";
  const int file = mkstemp(pattern);
  ASSERT_GE(file, 0);
  ::close(file);
  options.consoleFile = pattern;

  RunResult result = calculator.Run(options);
  if (options.console == ConsoleSink::File) {
    std::ifstream in(pattern, std::ios::binary);
    result.console.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(pattern);

  EXPECT_TRUE(result.status.ExitedWith(2)) << Describe(result);
  const std::string expected = Joined(MessageAndUsage({"Error: Invalid COM"}), "\r\n");
  EXPECT_EQ(VisibleText(result.console), VisibleText(expected));
}

INSTANTIATE_TEST_SUITE_P(Sinks, LineEnds,
                         ::testing::Values(Sink{"Pipe", ConsoleSink::Pipe}, Sink{"File", ConsoleSink::File},
                                           Sink{"Screen", ConsoleSink::Screen}),
                         CaseName<Sink>);

}  // namespace
}  // namespace zorvek::e2e
