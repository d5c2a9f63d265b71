#include "run/InputEnding.h"

namespace zorvek {
namespace {

// "after 0 of 3 lines", "after 1 line"
std::string LinesSoFar(std::int64_t sent, std::int32_t iterationCount) {
  std::string text = "after " + std::to_string(sent);
  if (iterationCount > 0) text += " of " + std::to_string(iterationCount);
  text += (iterationCount > 0 ? iterationCount : sent) == 1 ? " line" : " lines";
  return text;
}

// tail -f ends by itself soon after the tool does, so a script or a cron
// job is not left waiting on it as it would be on "sleep infinity |".
constexpr std::string_view Remedy =
    "; to run without a keyboard (a script, cron), give it an input that stays open and "
    "carries nothing: tail -f /dev/null | zorvek ...\n";

}  // namespace

std::string InputEndingNote(const LoopOutcome& outcome, std::int32_t iterationCount) {
  if (outcome.end != LoopEnd::Input) return {};
  std::string note = "zorvek: ";
  switch (outcome.input.kind) {
    case KeyPoll::EndOfInput:
      note += "standard input ended " + LinesSoFar(outcome.linesSent, iterationCount) +
              ", and its end counts as a key";
      break;
    case KeyPoll::InputByte:
      note += "a byte on standard input ended the run " + LinesSoFar(outcome.linesSent, iterationCount) +
              ": standard input is not a terminal, and each of its bytes counts as a key";
      break;
    case KeyPoll::ReadError:
      return note + "standard input could not be read (" + outcome.input.reason + ") " +
             LinesSoFar(outcome.linesSent, iterationCount) +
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
