#include "cmdline/CommandWords.h"

#include "base/PortDevices.h"
#include "base/VisibleText.h"

namespace zorvek {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

std::string DevicePathNote(std::span<const std::string_view> words) {
  for (const std::string_view word : words) {
    if (!word.starts_with("/dev/")) continue;
    const std::string path = VisibleText(word);
    std::string note = "zorvek: " + path + " is read as options; a port's device is chosen with ";
    note += PortDeviceOf(1).variable;
    note += " (COM1) or ";
    note += PortDeviceOf(2).variable;
    note += " (COM2, /C2), as in ";
    note += PortDeviceOf(1).variable;
    note += "=" + path + " zorvek\n";
    return note;
  }
  return {};
}

}  // namespace zorvek
