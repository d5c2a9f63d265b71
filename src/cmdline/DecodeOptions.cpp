#include "cmdline/DecodeOptions.h"

#include <string>
#include <string_view>

#include "base/LineSpeeds.h"
#include "base/NumberedError.h"
#include "base/VisibleText.h"
#include "cmdline/FormatLong.h"
#include "cmdline/ParseNumber.h"
#include "cmdline/RoundToLong.h"
#include "cmdline/UsageText.h"

namespace zorvek {

namespace {

CommandLineOutcome Reject(Console& console, std::string_view message) {
  console.WriteConsoleLine(message);
  PrintUsage(console);
  return CommandLineOutcome::Rejected;
}

CommandLineOutcome RejectUnknown(Console& console, std::string_view argument) {
  console.WriteConsoleText("Error: Invalid option ");
  // Echoed as stored, except that what would change the terminal's state
  // is shown, not obeyed.
  console.WriteConsoleLine(WithoutTerminalControls(argument));
  PrintUsage(console);
  return CommandLineOutcome::Rejected;
}

std::string LastCharacters(const std::string& text, std::size_t count) {
  return text.substr(text.size() - count);
}

// What the user can write instead, for the keys that take a number.
std::string ValuesTaken(std::string_view key) {
  if (key == "/C") return "; /C takes 1 or 2";
  if (key == "/B") return "; /B takes " + LineSpeedsText();
  if (key == "/N") return "; /N takes 1 to 2147483647, or -1 for no limit";
  return "";
}

// The number rules know what was wrong with the number; here the argument
// that carried it is known, and what its key would have taken.
std::int32_t ReadValue(std::string_view argument) {
  try {
    return RoundToLong(ParseNumber(argument.substr(2)));
  } catch (const NumberedError& failure) {
    std::string detail(argument);
    detail += ": ";
    detail += failure.Detail();
    detail += failure.Number() == error::TypeMismatch ? std::string("; leave the mark out")
                                                      : ValuesTaken(argument.substr(0, 2));
    throw NumberedError(failure.Number(), std::move(detail));
  }
}

[[noreturn]] void RaiseEmptyOption(std::size_t position) {
  throw NumberedError(error::IllegalFunctionCall,
                      "argument " + std::to_string(position) +
                          " is an empty option, a \"/\" alone: an option is \"/\" and its letter, "
                          "as in /C2; remove the extra \"/\"");
}

// Run means the argument was accepted and decoding goes on.
CommandLineOutcome DecodeOption(std::string_view argument, std::size_t position, Console& console,
                                RunSettings& settings) {
  if (argument.size() < 2) RaiseEmptyOption(position);
  // The value is read before the key is looked at, whatever the key.
  const std::int32_t value = ReadValue(argument);
  const std::string_view key = argument.substr(0, 2);
  if (key == "/C") {
    if (value != 1 && value != 2) return Reject(console, "Error: Invalid COM");
    settings.PortDigit = LastCharacters(FormatLong(value), 1);
  } else if (key == "/B") {
    if (!IsLineSpeed(value)) return Reject(console, "Error: Invalid Baud");
    settings.BaudText = LastCharacters(FormatLong(value), 4);
  } else if (key == "/N") {
    if (value != -1 && value < 1) return Reject(console, "Error: Invalid Count");
    settings.IterationCount = value;
  } else if (key == "/?") {
    PrintExtendedHelp(console);
    return CommandLineOutcome::HelpShown;
  } else {
    return RejectUnknown(console, argument);
  }
  return CommandLineOutcome::Run;
}

}  // namespace

CommandLineOutcome DecodeOptions(const OptionArgs& args, std::int16_t fill, Console& console,
                                 RunSettings& settings) {
  for (std::int16_t k = 0; k < fill && k < MaxOptionArgs; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const CommandLineOutcome outcome = DecodeOption(args[index], index + 1, console, settings);
    if (outcome != CommandLineOutcome::Run) return outcome;
  }
  return CommandLineOutcome::Run;
}

}  // namespace zorvek
