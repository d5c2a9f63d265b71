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
  int column = 0;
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
  run.column = console.Column();
  return run;
}

inline CommandLineRun RunCommandLine(std::string_view tail) {
  ScriptedPlatform platform;
  return RunCommandLine(tail, platform);
}

}  // namespace zorvek::test_support
