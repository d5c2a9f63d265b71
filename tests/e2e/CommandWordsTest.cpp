/*
 * Checks how the tool treats what a Linux user types out of habit, in three parameterized groups
 * whose rows hold arguments and expected text and run against a VirtualCalculator that records
 * port traffic. CommandWords expects an answer and untouched ports. CommandWordsBeside expects
 * stray words to be ignored, with a note, while time lines still go out on COM1. CommandLineSlips
 * expects exit status 2, the message and usage on the console and a hint on standard error. The
 * long help is compared with a run of "/?", not with a copy kept here.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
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
  // The "/?" text is the reference for the comparison below, so a failed help run ends the test
  // here.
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
    // Has to hold before the erase below: std::string::erase at npos throws std::out_of_range.
    ASSERT_NE(environment, std::string::npos) << shown;
    EXPECT_NE(shown.find("\n  ZORVEK_COM2  the device of COM2, /dev/", environment), std::string::npos) << shown;
    // Cuts the section together with the blank line that ends it: with the section at 400 and its
    // "\n\n" at 500, 102 characters go. What is left has to equal the "/?" help.
    shown.erase(environment, shown.find("\n\n", environment) + 2 - environment);
    std::string slashHelp = help.console;
    // The search resumes at the same index, since the erase moves the next character into it.
    for (std::size_t at = slashHelp.find('\r'); at != std::string::npos; at = slashHelp.find('\r', at)) {
      slashHelp.erase(at, 1);
    }
    EXPECT_EQ(VisibleText(shown), VisibleText(slashHelp));
  }
  EXPECT_EQ(result.errors, "");
  // Both ports are checked, as a word alone chooses neither.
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
  // Time lines expected on COM1: 1 where no count is read, 2 where /N2 stands beside the word and
  // still counts.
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
  // Every string starts with an empty one, so a row without a note needs this check of its own.
  if (GetParam().note.empty()) {
    EXPECT_EQ(errors, "");
  }
}

// In LinuxCount the 2 is ignored along with -n, so one line is sent, not two. PortName's COM2 does
// not choose a port either: its line goes out on COM1.
INSTANTIATE_TEST_SUITE_P(Tails, CommandWordsBeside,
                         ::testing::Values(Kept{"HelpWithACount", {"--help", "/N2"}, 2, Ignored("--help")},
                                           Kept{"HelpWithADigit", {"-h2"}, 1, Ignored("-h2")},
                                           Kept{"HelpUpperCase", {"--HELP"}, 1, Ignored("--HELP")},
                                           Kept{"LinuxCount", {"-n", "2"}, 1, Ignored("-n")},
                                           Kept{"LinuxSpeed", {"--baud", "2400", "/N2"}, 2, Ignored("--baud")},
                                           Kept{"PortName", {"COM2"}, 1, "zorvek: ignored COM2: /C2 chooses COM2; "},
                                           Kept{"DeviceName",
                                                {"ttyUSB0", "/N2"},
                                                2,
                                                "zorvek: ignored ttyUSB0: a port's device is chosen with "
                                                "ZORVEK_COM1 (COM1) or ZORVEK_COM2 (COM2, /C2), as in "
                                                "ZORVEK_COM1=/dev/ttyUSB0 zorvek\n"},
                                           Kept{"SlashOptions", {"/N2"}, 2, ""}),
                         CaseName<Kept>);

// A slip the tail cannot read as meant: the message and the usage block as
// always, then on standard error what was meant. "{link}" stands for a link
// to COM1's device outside /dev, as socat makes one.
struct Slip {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
  std::string errors;
  friend void PrintTo(const Slip& test, std::ostream* out) { *out << test.name; }
};

class CommandLineSlips : public ::testing::TestWithParam<Slip> {};

// The mark is six characters long. The search resumes at the start of the inserted link, so a link
// that itself held "{link}" would never let the loop end.
std::string WithLink(std::string text, const std::string& link) {
  for (std::size_t at = text.find("{link}"); at != std::string::npos; at = text.find("{link}", at)) {
    text.replace(at, 6, link);
  }
  return text;
}

TEST_P(CommandLineSlips, AreRejectedAsAlwaysThenExplained) {
  VirtualCalculator calculator;
  // A writable array, because mkdtemp puts the real name over the XXXXXX. The LinkOutsideDev row
  // expects /TMP as the rejected option, so the folder has to stay under /tmp.
  char folder[] = "/tmp/zorvek-e2e-slip-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string link = std::string(folder) + "/calc-port";
  ASSERT_EQ(::symlink(calculator.SerialPath(1).c_str(), link.c_str()), 0);
  std::vector<std::string> arguments;
  for (const std::string& argument : GetParam().arguments) arguments.push_back(WithLink(argument, link));
  const RunResult result = calculator.Run(ZorvekWith(arguments));
  // Removed before the checks, so that a failed ASSERT below leaves no folder behind; remove_all
  // deletes the link itself and does not follow it to the device.
  std::filesystem::remove_all(folder);

  ASSERT_TRUE(result.status.ExitedWith(2)) << Describe(result);
  EXPECT_EQ(VisibleText(result.console),
            VisibleText(Joined({GetParam().message}, "\r\n") + Joined(UsageBlock(), "\r\n")));
  EXPECT_EQ(result.errors, WithLink(GetParam().errors, link));
  EXPECT_EQ(result.Port(1).opens, 0u) << "COM1 was opened";
}

// CountApart has its blank inside one argument, SpeedApart and PortApart between two, and all
// three get the same kind of hint. PortApart's /c is told as /C2.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandLineSlips,
    ::testing::Values(
        Slip{"DevicePath", {"/dev/ttyUSB0"}, "Error: Invalid option /DEV",
             "zorvek: /dev/ttyUSB0 is read as options; a port's device is chosen with ZORVEK_COM1 (COM1) or "
             "ZORVEK_COM2 (COM2, /C2), as in ZORVEK_COM1=/dev/ttyUSB0 zorvek\n"},
        Slip{"LinkOutsideDev", {"{link}"}, "Error: Invalid option /TMP",
             "zorvek: {link} is read as options; a port's device is chosen with ZORVEK_COM1 (COM1) or "
             "ZORVEK_COM2 (COM2, /C2), as in ZORVEK_COM1={link} zorvek\n"},
        Slip{"SpeedApart", {"/B", "2400"}, "Error: Invalid Baud",
             "zorvek: a value goes right after its letter, without a blank: /B2400\n"},
        Slip{"PortApart", {"/c", "2"}, "Error: Invalid COM",
             "zorvek: a value goes right after its letter, without a blank: /C2\n"},
        Slip{"CountApart", {"/N 3"}, "Error: Invalid Count",
             "zorvek: a value goes right after its letter, without a blank: /N3\n"}),
    CaseName<Slip>);

}  // namespace
}  // namespace zorvek::e2e
