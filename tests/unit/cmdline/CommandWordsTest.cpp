#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ScriptedPlatform.h"
#include "cmdline/CommandLine.h"
#include "cmdline/Console.h"

namespace zorvek {
namespace {

struct WordsRun {
  CommandLineOutcome outcome;
  RunSettings settings;
  std::string console;
};

WordsRun RunWords(std::vector<std::string_view> words) {
  testing::ScriptedPlatform platform;
  Console console(platform);
  WordsRun run{};
  run.outcome = DecodeCommandWords(words, console, run.settings);
  run.console = platform.console;
  return run;
}

TEST(CommandWords, HelpAloneWritesTheExtendedHelpOfSlashQuestionMark) {
  const std::string help = RunWords({"/?"}).console;
  ASSERT_TRUE(help.starts_with("ZORVEK V1.0 - "));
  for (std::string_view word : {"--help", "-h"}) {
    const WordsRun run = RunWords({word});
    EXPECT_EQ(run.outcome, CommandLineOutcome::HelpShown) << word;
    EXPECT_EQ(run.console, help) << word;
  }
}

TEST(CommandWords, VersionAloneWritesNameAndVersion) {
  const WordsRun run = RunWords({"--version"});
  EXPECT_EQ(run.outcome, CommandLineOutcome::HelpShown);
  EXPECT_EQ(run.console, "zorvek 1.0\r\n");
}

// Anything but the word alone is text outside an argument, as it always was.
struct KeptMeaning {
  std::vector<std::string_view> words;
  std::string port;
  std::int32_t count;
};

TEST(CommandWords, AnyOtherCommandLineKeepsItsMeaning) {
  const KeptMeaning cases[] = {
      {{"--help", "/N2"}, "1", 2},  {{"/N2", "--help"}, "1", 2}, {{"--version", "/C2"}, "2", 1},
      {{"-h2"}, "1", 1},            {{"--HELP"}, "1", 1},        {{"-H"}, "1", 1},
      {{"--Version"}, "1", 1},      {{"-help"}, "1", 1},         {{"--help", ""}, "1", 1},
      {{" --help"}, "1", 1},        {{"--help/N3"}, "1", 3},     {{"-h", "-h"}, "1", 1},
      {{"-v"}, "1", 1},             {{"--usage"}, "1", 1},
  };
  for (const KeptMeaning& c : cases) {
    std::string shown;
    for (std::string_view word : c.words) shown.append("[").append(word).append("]");
    const WordsRun run = RunWords(c.words);
    EXPECT_EQ(run.outcome, CommandLineOutcome::Run) << shown;
    EXPECT_EQ(run.settings.PortDigit, c.port) << shown;
    EXPECT_EQ(run.settings.IterationCount, c.count) << shown;
    EXPECT_EQ(run.console, "") << shown;
  }
}

}  // namespace
}  // namespace zorvek
