// From the words after the program name to the final run settings.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/RunSettings.h"
#include "cmdline/Console.h"

namespace zorvek {

enum class CommandLineOutcome {
  Run,       // settings are final; go on and send
  Rejected,  // a message and the usage block were written
  HelpShown  // the extended help or the version was written
};

// The whole command line: --help, -h or --version standing alone, answered
// in lines that end with LF alone, or else the tail split and decoded as
// below.
CommandLineOutcome DecodeCommandWords(std::span<const std::string_view> words, Console& console,
                                      RunSettings& settings);

// Splits and decodes the tail into settings; may raise numbered errors.
CommandLineOutcome DecodeCommandLine(std::string_view commandTail, Console& console,
                                     RunSettings& settings);

}  // namespace zorvek
