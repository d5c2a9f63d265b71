#include "cmdline/CommandWords.h"

#include <algorithm>

#include "base/RunSettings.h"
#include "base/VisibleText.h"
#include "cmdline/CommandLine.h"

namespace zorvek {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The part of a word that no argument takes: everything before its first
// "/", since words are joined by blanks and a blank ends an argument.
std::string_view OutsideArguments(std::string_view word) { return word.substr(0, word.find('/')); }

// -n, -V, -?, --baud, --baud=2400; not -1 (a number) and not "--" alone.
bool LooksLikeLinuxOption(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return false;
  if (IsLetter(text[1]) || text[1] == '?') return true;
  return text.size() >= 3 && text[1] == '-' && IsLetter(text[2]);
}

}  // namespace

CommandWord RecognizeCommandWord(std::span<const std::string_view> words) {
  if (words.size() != 1) return CommandWord::None;
  // Exact spelling: --HELP or -h2 are read as options.
  if (words[0] == "--help" || words[0] == "-h") return CommandWord::Help;
  if (words[0] == "--version") return CommandWord::Version;
  return CommandWord::None;
}

std::string IgnoredOptionsNote(std::span<const std::string_view> words) {
  if (RecognizeCommandWord(words) != CommandWord::None) return {};
  std::string ignored;
  for (const std::string_view word : words) {
    const std::string_view outside = OutsideArguments(word);
    if (!LooksLikeLinuxOption(outside)) continue;
    ignored += ' ';
    ignored += outside;
  }
  if (ignored.empty()) return {};
  return "zorvek: ignored" + VisibleText(ignored) +
         ": this tool's options begin with \"/\", as in /N3 for three lines; "
         "zorvek --help, alone, lists them\n";
}

namespace {

// COM2, com1, COM2: in any case, as DOS names them; the number, or 0.
int ComPortNumber(std::string_view name) {
  if (name.ends_with(':')) name.remove_suffix(1);
  if (name.size() < 4 || UpperCased(name[0]) != 'C' || UpperCased(name[1]) != 'O' ||
      UpperCased(name[2]) != 'M') {
    return 0;
  }
  int number = 0;
  for (const char c : name.substr(3)) {
    if (!IsDigit(c) || number > 99) return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// ttyUSB0, ttyS1, ttyACM0: a device's name under /dev, spelt as Linux does.
bool IsTtyName(std::string_view name) {
  if (!name.starts_with("tty") || name.size() == 3) return false;
  for (const char c : name.substr(3)) {
    if (!IsLetter(c) && !IsDigit(c)) return false;
  }
  return true;
}

bool NamesAPort(std::string_view word) { return ComPortNumber(word) > 0 || IsTtyName(word); }

// How a port's device is chosen, with `path` as the example device.
std::string DeviceChoice(const std::string& path) {
  std::string text = "a port's device is chosen with ";
  text += PortDeviceOf(1).variable;
  text += " (COM1) or ";
  text += PortDeviceOf(2).variable;
  text += " (COM2, /C2), as in ";
  text += PortDeviceOf(1).variable;
  text += "=" + path + " zorvek\n";
  return text;
}

// What can start a number that the tail would have read: a digit, a sign
// or a point before one, or a radix mark.
bool StartsValue(std::string_view text) {
  if (text.empty()) return false;
  if (IsDigit(text[0]) || text[0] == '&') return true;
  return text.size() > 1 && (text[0] == '+' || text[0] == '-' || text[0] == '.') && IsDigit(text[1]);
}

}  // namespace

std::string PortNameNote(std::span<const std::string_view> words) {
  for (const std::string_view word : words) {
    const std::string_view outside = OutsideArguments(word);
    if (!NamesAPort(outside)) continue;
    const std::string name = VisibleText(outside);
    std::string note = "zorvek: ignored " + name + ": ";
    if (const int port = ComPortNumber(outside); port > 0) {
      if (port <= 2) {
        const std::string digit = std::to_string(port);
        note.append("/C").append(digit).append(" chooses COM").append(digit);
      } else {
        note += "/C1 or /C2 chooses the port";
      }
      note += "; ";
      return note + DeviceChoice("/dev/ttyUSB0");
    }
    return note + DeviceChoice(std::string("/dev/").append(name));
  }
  return {};
}

std::string SeparatedValueNote(std::span<const std::string_view> words) {
  // Read from the tail, as the options were: letters in upper case.
  const std::string tail = FetchCommandTail(words);
  std::string meant;
  for (std::size_t at = tail.find('/'); at != std::string::npos; at = tail.find('/', at + 1)) {
    const std::string_view key = std::string_view(tail).substr(at, 3);
    if (key != "/C " && key != "/B " && key != "/N ") continue;
    std::string_view rest = std::string_view(tail).substr(at + 2);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (!StartsValue(rest)) continue;
    meant += ' ';
    meant += key.substr(0, 2);
    meant += rest.substr(0, rest.find_first_of(" /"));
  }
  if (meant.empty()) return {};
  return "zorvek: a value goes right after its letter, without a blank:" + VisibleText(meant) + "\n";
}

std::string DevicePathNote(std::span<const std::string_view> words, const FileCheck& namesFile) {
  for (const std::string_view word : words) {
    if (NamesAPort(word) || (!word.starts_with("/dev/") && !namesFile(word))) continue;
    const std::string path = VisibleText(word);
    // A word with a "/" starts an argument there; one without is ignored.
    const char* const read = word.find('/') == std::string_view::npos ? " is ignored; " : " is read as options; ";
    return "zorvek: " + path + read + DeviceChoice(path);
  }
  return {};
}

}  // namespace zorvek
