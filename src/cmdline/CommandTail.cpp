#include "cmdline/CommandTail.h"

#include "base/LetterCase.h"

namespace zorvek {

namespace {

// Index of the last character of the argument whose "/" is at start: up to
// a blank or "/", except that the tail's last character always belongs.
std::size_t ArgumentEnd(std::string_view tail, std::size_t start) {
  const std::size_t last = tail.size() - 1;
  for (std::size_t j = start + 1; j < last; ++j) {
    if (tail[j] == ' ' || tail[j] == '/') return j - 1;
  }
  return last;
}

}  // namespace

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

}  // namespace zorvek
