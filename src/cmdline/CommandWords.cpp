#include "cmdline/CommandWords.h"

namespace zorvek {

CommandWord RecognizeCommandWord(std::span<const std::string_view> words) {
  if (words.size() != 1) return CommandWord::None;
  // Exact spelling: --HELP or -h2 keep their old meaning.
  if (words[0] == "--help" || words[0] == "-h") return CommandWord::Help;
  if (words[0] == "--version") return CommandWord::Version;
  return CommandWord::None;
}

}  // namespace zorvek
