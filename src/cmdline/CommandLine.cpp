#include "cmdline/CommandLine.h"

#include "base/RunSettings.h"
#include "base/NumberedError.h"
#include "base/Version.h"
#include "base/VisibleText.h"
#include "cmdline/CommandWords.h"
#include "cmdline/NumberRules.h"
#include "cmdline/UsageText.h"

namespace zorvek {
namespace {

// The answer to --version: "zorvek" and the version the build was made from.
void PrintVersion(Console& console) { console.WriteConsoleLine("zorvek " ZORVEK_VERSION); }

// Index of the last character of the argument whose "/" is at start: up to
// a blank or "/", except that the tail's last character always belongs.
std::size_t ArgumentEnd(std::string_view tail, std::size_t start) {
  const std::size_t last = tail.size() - 1;
  for (std::size_t j = start + 1; j < last; ++j) {
    if (tail[j] == ' ' || tail[j] == '/') return j - 1;
  }
  return last;
}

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

std::string FetchCommandTail(std::span<const std::string_view> words) {
  std::string joined;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k != 0) joined += ' ';
    joined += words[k];
  }
  const std::size_t end = joined.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) joined.resize(end);
  const std::size_t start = joined.find_first_not_of(' ');
  std::string tail = start == std::string::npos ? std::string() : joined.substr(start);
  for (char& c : tail) c = UpperCased(c);
  return tail;
}

SplitOutcome SplitCommandTail(std::string_view commandTail, std::int16_t& fill, OptionArgs& args) {
  fill = 0;
  // A "/" that is the tail's last character starts nothing, hence size - 1.
  for (std::size_t i = 0; i + 1 < commandTail.size(); ++i) {
    if (commandTail[i] != '/') continue;
    if (fill == MaxOptionArgs) return SplitOutcome::TooManyArguments;
    const std::size_t end = ArgumentEnd(commandTail, i);
    args[static_cast<std::size_t>(fill)] = std::string(commandTail.substr(i, end - i + 1));
    ++fill;
    // Scanning on from i + 1, not from the end: a "/" that ended this
    // argument starts the next one.
  }
  return SplitOutcome::Stored;
}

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
