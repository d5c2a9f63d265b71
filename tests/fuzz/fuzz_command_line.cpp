// The whole command-line path: words -> tail -> split and decode, with the
// console captured. Every ending must be one of the four the tool knows,
// with exactly the console text that ending allows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ExpectedUsage.h"
#include "FuzzFinding.h"
#include "ScriptedPlatform.h"
#include "base/NumberedError.h"
#include "base/RunSettings.h"
#include "cmdline/CommandLine.h"
#include "cmdline/Console.h"

namespace {

using zorvek::fuzz::Finding;

// The console is a file here, so every line ends in CR LF.
const std::string UsageBlock = zorvek::test_support::UsageBlockEndingWith("\r\n");
const std::string ExtendedHelp = zorvek::test_support::ExtendedHelpEndingWith("\r\n");

constexpr std::string_view InvalidOption = "Error: Invalid option ";

// The length and code point of the well-formed UTF-8 character at `at`,
// or a length of 0.
std::size_t CharacterAt(std::string_view text, std::size_t at, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3Fu);
  }
  constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < Least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// What can change a terminal's state: a C0 control other than the tab, DEL,
// a C1 control as a byte of its own or as a character, or a bidirectional
// control.
bool HoldsControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
    char32_t point = 0;
    const std::size_t length = byte < 0x80 ? 0 : CharacterAt(text, i, point);
    if (length == 0) {
      if (byte >= 0x80 && byte <= 0x9F) return true;
      ++i;
      continue;
    }
    if (point <= 0x9F || (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069)) return true;
    i += length;
  }
  return false;
}

// What the console may hold before the usage block of a rejection.
bool IsRejectionMessage(std::string_view message) {
  for (std::string_view fixed : {"Error: too many arguments\r\n", "Error: Invalid COM\r\n",
                                 "Error: Invalid Baud\r\n", "Error: Invalid Count\r\n"}) {
    if (message == fixed) return true;
  }
  if (!message.starts_with(InvalidOption)) return false;
  std::string_view rest = message.substr(InvalidOption.size());
  if (!rest.ends_with("\r\n")) return false;
  rest.remove_suffix(2);
  // An argument too long for the room left goes to the next line.
  const std::size_t room = 80 - InvalidOption.size();
  const bool moved = rest.starts_with("\r\n");
  if (moved) rest.remove_prefix(2);
  if (moved != (rest.size() > room)) return false;
  // The argument as stored: it begins with "/", and no control byte of it
  // reaches the console as it is.
  return !rest.empty() && rest[0] == '/' && !HoldsControl(rest);
}

bool AreValidSettings(const zorvek::RunSettings& s) {
  const bool port = s.PortDigit == "1" || s.PortDigit == "2";
  const bool speed = s.BaudText == "1200" || s.BaudText == "2400" || s.BaudText == "9600";
  const bool count = s.IterationCount == -1 || s.IterationCount >= 1;
  return port && speed && count;
}

// NUL separates the words, as the operating system would hand them over.
std::vector<std::string_view> Words(std::string_view input) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t end; (end = input.find('\0', start)) != std::string_view::npos; start = end + 1) {
    words.push_back(input.substr(start, end - start));
  }
  words.push_back(input.substr(start));
  return words;
}

void CheckEnding(zorvek::CommandLineOutcome outcome, const zorvek::RunSettings& settings,
                 std::string_view console, std::string_view input) {
  switch (outcome) {
    case zorvek::CommandLineOutcome::Run:
      if (!console.empty()) Finding("console output in a run that goes on to send", input);
      if (!AreValidSettings(settings)) Finding("run with settings outside their ranges", input);
      return;
    case zorvek::CommandLineOutcome::Rejected:
      if (!console.ends_with(UsageBlock)) Finding("rejection not ending in the usage block", input);
      if (!IsRejectionMessage(console.substr(0, console.size() - UsageBlock.size()))) {
        Finding("rejection without exactly one known message", input);
      }
      return;
    case zorvek::CommandLineOutcome::HelpShown:
      if (console != ExtendedHelp) Finding("help that is not the extended help", input);
      return;
  }
  Finding("an outcome outside the enumeration", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> words = Words(input);
  zorvek::test_support::ScriptedPlatform platform;
  zorvek::RunSettings settings;
  zorvek::CommandLineOutcome outcome{};
  try {
    const std::string tail = zorvek::FetchCommandTail(words);
    zorvek::Console console(platform);
    outcome = zorvek::DecodeCommandLine(tail, console, settings);
  } catch (const zorvek::NumberedError& e) {
    const int n = e.Number();
    if (n != zorvek::error::IllegalFunctionCall && n != zorvek::error::Overflow &&
        n != zorvek::error::TypeMismatch) {
      Finding("numbered error " + std::to_string(n) + " from the command line", input);
    }
    // The trap writes its line; nothing before it may have reached the console.
    if (!platform.console.empty()) Finding("console output before a numbered error", input);
    return 0;
  } catch (const std::exception& e) {
    Finding(std::string("exception: ") + e.what(), input);
  } catch (...) {
    Finding("an exception of unknown type", input);
  }
  CheckEnding(outcome, settings, platform.console, input);
  return 0;
}
