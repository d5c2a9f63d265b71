/*
 * Decides what the program's words ask for. DecodeCommandWords answers a help or version word at
 * once; otherwise it has the words made into one tail for DecodeCommandLine. That splits the tail
 * and leaves the meaning of the arguments to DecodeOptions, whose outcome is passed back
 * unchanged.
 */
#include "cmdline/CommandLine.h"

#include <cstdint>

#include "base/Version.h"
#include "cmdline/CommandTail.h"
#include "cmdline/CommandWords.h"
#include "cmdline/DecodeOptions.h"
#include "cmdline/UsageText.h"

namespace zorvek {
namespace {

// The answer to --version: "zorvek" and the version the build was made from.
void PrintVersion(Console& console) { console.WriteConsoleLine("zorvek " ZORVEK_VERSION); }

}  // namespace

CommandLineOutcome DecodeCommandLine(std::string_view commandTail, Console& console,
                                     RunSettings& settings) {
  OptionArgs args;
  std::int16_t fill = 0;
  // Too many arguments is checked before any argument is decoded.
  if (SplitCommandTail(commandTail, fill, args) == SplitOutcome::TooManyArguments) {
    // Returns before DecodeOptions is called, so settings is not touched on this path.
    console.WriteConsoleLine("Error: too many arguments");
    PrintUsage(console);
    return CommandLineOutcome::Rejected;
  }
  return DecodeOptions(args, fill, console, settings);
}

CommandLineOutcome DecodeCommandWords(std::span<const std::string_view> words, Console& console,
                                      RunSettings& settings) {
  switch (RecognizeCommandWord(words)) {
    case CommandWord::Help:
      console.EndLinesWithLineFeed();
      PrintHelpWithEnvironment(console);
      return CommandLineOutcome::HelpShown;
    case CommandWord::Version:
      // Set before the first line is written, as for help, so that it applies to the whole answer.
      console.EndLinesWithLineFeed();
      PrintVersion(console);
      // Version shares help's outcome: the answer is printed and no options are decoded.
      return CommandLineOutcome::HelpShown;
    case CommandWord::None:
      break;
  }
  return DecodeCommandLine(FetchCommandTail(words), console, settings);
}

}  // namespace zorvek
