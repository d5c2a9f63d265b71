#include "cmdline/CommandLine.h"

#include <cstdint>

#include "cmdline/CommandTail.h"
#include "cmdline/DecodeOptions.h"
#include "cmdline/UsageText.h"

namespace zorvek {

CommandLineOutcome DecodeCommandLine(std::string_view commandTail, Console& console,
                                     RunSettings& settings) {
  OptionArgs args;
  std::int16_t fill = 0;
  // Too many arguments is checked before any argument is decoded.
  if (SplitCommandTail(commandTail, fill, args, MaxOptionArgs) == SplitOutcome::TooManyArguments) {
    console.WriteConsoleLine("Error: too many arguments");
    PrintUsage(console);
    return CommandLineOutcome::Rejected;
  }
  return DecodeOptions(args, fill, console, settings);
}

}  // namespace zorvek
