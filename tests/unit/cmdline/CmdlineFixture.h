// Runs the command line against a scripted console and keeps what happened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ExpectedUsage.h"
#include "ScriptedPlatform.h"
#include "base/NumberedError.h"
#include "base/RunSettings.h"
#include "cmdline/CommandLine.h"
#include "cmdline/Console.h"

namespace zorvek::test_support {

// The usage block as it reaches a file: every line ends with CR LF.
inline const std::string UsageOnFile = UsageBlockEndingWith("\r\n");

struct CommandLineRun {
  std::optional<CommandLineOutcome> outcome;  // empty when a numbered error was raised
  int errorNumber = 0;
  std::string errorDetail;
  RunSettings settings;
  std::string console;
};

inline CommandLineRun RunCommandLine(std::string_view tail, ScriptedPlatform& platform) {
  CommandLineRun run;
  Console console(platform);
  try {
    run.outcome = DecodeCommandLine(tail, console, run.settings);
  } catch (const NumberedError& e) {
    run.errorNumber = e.Number();
    run.errorDetail = e.Detail();
  }
  run.console = platform.console;
  return run;
}

// Where the console stands, as its 80-column rule shows it: a text that
// fills the rest of the line stays on it, and one more character goes to
// the next. Writes both, so it ends what it looks at.
inline bool StandsAtColumn(Console& console, ScriptedPlatform& platform, std::size_t column) {
  platform.failConsoleFromWrite.reset();
  const std::size_t before = platform.console.size();
  const std::string rest(ConsoleWidth - column, '.');
  console.WriteConsoleText(rest);
  console.WriteConsoleText("|");
  return platform.console.substr(before) == rest + "\r\n|";
}

inline CommandLineRun RunCommandLine(std::string_view tail) {
  ScriptedPlatform platform;
  return RunCommandLine(tail, platform);
}

}  // namespace zorvek::test_support
