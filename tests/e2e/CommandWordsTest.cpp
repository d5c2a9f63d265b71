#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

// What a Linux user tries first, each word alone on the command line: its
// text on stdout in lines that end with LF alone, exit status 0, no port
// touched, nothing on stderr.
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
  if (GetParam().word == "--version") {
    EXPECT_EQ(result.console, "zorvek 1.0\n");
  } else {
    // The help of "/?" in Linux lines, with where the ports' devices come from.
    EXPECT_EQ(result.console.find('\r'), std::string::npos) << VisibleText(result.console);
    std::string shown = result.console;
    const std::size_t environment = shown.find("Environment:\n  ZORVEK_COM1  the device of COM1, /dev/");
    ASSERT_NE(environment, std::string::npos) << shown;
    EXPECT_NE(shown.find("\n  ZORVEK_COM2  the device of COM2, /dev/", environment), std::string::npos) << shown;
    shown.erase(environment, shown.find("\n\n", environment) + 2 - environment);
    std::string slashHelp = help.console;
    for (std::size_t at = slashHelp.find('\r'); at != std::string::npos; at = slashHelp.find('\r', at)) {
      slashHelp.erase(at, 1);
    }
    EXPECT_EQ(VisibleText(shown), VisibleText(slashHelp));
  }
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
// argument, which the tail ignores: the run sends its lines.
struct Kept {
  const char* name;
  std::vector<std::string> arguments;
  std::size_t lines;
  std::string note;  // how standard error begins after the clock warning
  friend void PrintTo(const Kept& test, std::ostream* out) { *out << test.name; }
};

class CommandWordsBeside : public ::testing::TestWithParam<Kept> {};

// The note that names the words a Linux habit left outside every argument.
std::string Ignored(const std::string& words) {
  return "zorvek: ignored " + words + ": this tool's options begin with \"/\", as in /N3";
}

TEST_P(CommandWordsBeside, KeepTheirOldMeaning) {
  VirtualCalculator calculator;
  const RunResult result = RunEarlyInSecond(calculator, ZorvekWith(GetParam().arguments));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  EXPECT_EQ(result.console, "");
  ExpectTimeLines(result.Port(1), GetParam().lines);
  const std::string errors = ErrorsAfterClockWarning(result);
  EXPECT_TRUE(errors.starts_with(GetParam().note)) << errors;
  if (GetParam().note.empty()) {
    EXPECT_EQ(errors, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Tails, CommandWordsBeside,
                         ::testing::Values(Kept{"HelpWithACount", {"--help", "/N2"}, 2, Ignored("--help")},
                                           Kept{"HelpWithADigit", {"-h2"}, 1, Ignored("-h2")},
                                           Kept{"HelpUpperCase", {"--HELP"}, 1, Ignored("--HELP")},
                                           Kept{"LinuxCount", {"-n", "2"}, 1, Ignored("-n")},
                                           Kept{"LinuxSpeed", {"--baud", "2400", "/N2"}, 2, Ignored("--baud")},
                                           Kept{"SlashOptions", {"/N2"}, 2, ""}),
                         CaseName<Kept>);

// A device path where an option goes: the message and the usage block as
// always, then how a port's device is chosen.
TEST(DevicePathArgument, IsAnsweredWithThePortsVariables) {
  VirtualCalculator calculator;
  const RunResult result = calculator.Run(ZorvekWith({"/dev/ttyUSB0"}));

  ASSERT_TRUE(result.status.ExitedWith(2)) << Describe(result);
  EXPECT_EQ(VisibleText(result.console),
            VisibleText(Joined({"Error: Invalid option /DEV"}, "\r\n") + Joined(UsageBlock(), "\r\n")));
  EXPECT_EQ(result.errors,
            "zorvek: /dev/ttyUSB0 is read as options; a port's device is chosen with ZORVEK_COM1 (COM1) or "
            "ZORVEK_COM2 (COM2, /C2), as in ZORVEK_COM1=/dev/ttyUSB0 zorvek\n");
  EXPECT_EQ(result.Port(1).opens, 0u) << "COM1 was opened";
}

}  // namespace
}  // namespace zorvek::e2e
