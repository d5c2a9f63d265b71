#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "VisibleText.h"

namespace zorvek::e2e {
namespace {

// What a Linux user tries first, each word alone on the command line: its
// text on stdout, exit status 0, no port touched, nothing on stderr.
struct Word {
  const char* name;
  std::string word;
  friend void PrintTo(const Word& test, std::ostream* out) { *out << test.name; }
};

class CommandWords : public ::testing::TestWithParam<Word> {};

TEST_P(CommandWords, AnswerAndTouchNoPort) {
  VirtualCalculator calculator;
  const RunResult help = calculator.Run(ZorvekWith({"/?"}));
  ASSERT_TRUE(help.status.ExitedWith(0)) << Describe(help);
  const RunResult result = calculator.Run(ZorvekWith({GetParam().word}));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  const std::string expected = GetParam().word == "--version" ? "zorvek 1.0\r\n" : help.console;
  EXPECT_EQ(vcalc::VisibleText(result.console), vcalc::VisibleText(expected));
  EXPECT_EQ(result.errors, "");
  for (int port = 1; port <= 2; ++port) {
    EXPECT_EQ(result.Port(port).opens, 0u) << "COM" << port << " was opened";
    EXPECT_TRUE(result.Port(port).received.Bytes().empty()) << "COM" << port;
  }
}

INSTANTIATE_TEST_SUITE_P(Alone, CommandWords,
                         ::testing::Values(Word{"Help", "--help"}, Word{"ShortHelp", "-h"},
                                           Word{"Version", "--version"}),
                         CaseName<Word>);

// With anything beside it, or spelt otherwise, the word is text outside an
// argument as before: the run sends its lines.
struct Kept {
  const char* name;
  std::vector<std::string> arguments;
  std::size_t lines;
  friend void PrintTo(const Kept& test, std::ostream* out) { *out << test.name; }
};

class CommandWordsBeside : public ::testing::TestWithParam<Kept> {};

TEST_P(CommandWordsBeside, KeepTheirOldMeaning) {
  VirtualCalculator calculator;
  const RunResult result = RunEarlyInSecond(calculator, ZorvekWith(GetParam().arguments));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  EXPECT_EQ(result.console, "");
  ExpectTimeLines(result.Port(1), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Tails, CommandWordsBeside,
                         ::testing::Values(Kept{"HelpWithACount", {"--help", "/N2"}, 2},
                                           Kept{"HelpWithADigit", {"-h2"}, 1},
                                           Kept{"HelpUpperCase", {"--HELP"}, 1}),
                         CaseName<Kept>);

}  // namespace
}  // namespace zorvek::e2e
