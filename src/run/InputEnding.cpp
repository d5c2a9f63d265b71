#include "run/InputEnding.h"

namespace zorvek {
namespace {

// "after 0 of 3 lines", "after 1 line"
std::string LinesSoFar(const LineCount& lines) {
  std::string text = "after " + std::to_string(lines.sent);
  if (lines.limit) text += " of " + std::to_string(*lines.limit);
  text += lines.limit.value_or(lines.sent) == 1 ? " line" : " lines";
  return text;
}

// tail -f ends by itself soon after the tool does, so a script or a cron
// job is not left waiting on it as it would be on "sleep infinity |".
constexpr std::string_view Remedy =
    "; to run without a keyboard (a script, cron), give it an input that stays open and "
    "carries nothing: tail -f /dev/null | zorvek ...\n";

}  // namespace

std::string InputEndingNote(const LoopOutcome& outcome, const LineCount& lines) {
  if (outcome.end != LoopEnd::Input) return {};
  std::string note = "zorvek: ";
  switch (outcome.input.kind) {
    case KeyPoll::EndOfInput:
      note += "standard input ended " + LinesSoFar(lines) +
              ", and its end counts as a key";
      break;
    case KeyPoll::InputByte:
      note += "a byte on standard input ended the run " + LinesSoFar(lines) +
              ": standard input is not a terminal, and each of its bytes counts as a key";
      break;
    case KeyPoll::ReadError:
      return note + "standard input could not be read (" + outcome.input.reason + ") " +
             LinesSoFar(lines) +
             ", and a fault there ends the run as its end does; give it an input it can read: the "
             "keyboard's terminal, a pipe or a file\n";
    case KeyPoll::NoKey:
    case KeyPoll::Key:
      return {};
  }
  note += Remedy;
  return note;
}

}  // namespace zorvek
