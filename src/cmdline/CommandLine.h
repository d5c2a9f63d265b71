// From the words after the program name to the final run settings: the
// words joined into the command tail, the tail cut into option arguments,
// and the arguments decoded into settings.
#pragma once

#include <array>
#include <cstdint>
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

// The command tail as the tool sees it: the words joined by single blanks,
// leading blanks removed, a to z upper-cased, cut before a CR or NUL.
std::string FetchCommandTail(std::span<const std::string_view> words);

// Each argument begins with "/" and runs to the next blank or "/";
// everything else in the tail is ignored.
inline constexpr std::int16_t MaxOptionArgs = 4;

// Element k - 1 holds the k-th argument found; only the first fill-count
// elements are used.
using OptionArgs = std::array<std::string, MaxOptionArgs>;

enum class SplitOutcome {
  Stored,           // every argument of the tail is stored
  TooManyArguments  // a fifth was found; the rest is unread
};

// Sets fill to 0, then stores the arguments of commandTail in order. On
// TooManyArguments, fill is MaxOptionArgs and the first four are stored.
SplitOutcome SplitCommandTail(std::string_view commandTail, std::int16_t& fill, OptionArgs& args);

// Turns the stored option arguments into run settings, one argument at a
// time; the first unacceptable one ends decoding with its message and the
// usage block, "/?" with the extended help. A lone "/", an overflowing
// value or an unmet type mark raises its numbered error instead.
CommandLineOutcome DecodeOptions(const OptionArgs& args, std::int16_t fill, Console& console,
                                 RunSettings& settings);

}  // namespace zorvek
