// The words a Linux user tries first. Each counts only as the one word on
// the command line; with anything beside it, it is text outside an
// argument, which the tail ignores. The notes below say so on standard error.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zorvek {

enum class CommandWord {
  None,     // the command line is read as options
  Help,     // --help or -h: the extended help
  Version   // --version: the tool's name and version
};

CommandWord RecognizeCommandWord(std::span<const std::string_view> words);

// A line for standard error naming the words that look like Linux options
// (-n, --baud, -V) and were therefore ignored; empty when there are none.
std::string IgnoredOptionsNote(std::span<const std::string_view> words);

// A line for standard error when a word is a device path, which the tail
// reads as options: how a port's device is chosen; empty otherwise.
std::string DevicePathNote(std::span<const std::string_view> words);

}  // namespace zorvek
