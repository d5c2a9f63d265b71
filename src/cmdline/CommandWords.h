// The words a Linux user tries first. Each counts only as the one word on
// the command line; with anything beside it, it is text outside an
// argument, ignored as before.
#pragma once

#include <span>
#include <string_view>

namespace zorvek {

enum class CommandWord {
  None,     // the command line means what it always meant
  Help,     // --help or -h: the extended help
  Version   // --version: the tool's name and version
};

CommandWord RecognizeCommandWord(std::span<const std::string_view> words);

}  // namespace zorvek
