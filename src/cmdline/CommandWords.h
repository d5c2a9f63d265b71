// The words a Linux user tries first. Each counts only as the one word on
// the command line; with anything beside it, it is text outside an
// argument, which the tail ignores. The notes below say so on standard error.
#pragma once

#include <functional>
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

// A line for standard error when a word names a port the way a user of
// another system would (COM2, com1:, ttyUSB0), which the tail ignores: how
// a port and its device are chosen; empty otherwise.
std::string PortNameNote(std::span<const std::string_view> words);

// A line for standard error when a key that takes a number stands apart
// from its value (/B 2400), which the tail reads as the key alone: the
// arguments as they were meant (/B2400); empty otherwise.
std::string SeparatedValueNote(std::span<const std::string_view> words);

// True when a path names a file that exists, not a directory.
using FileCheck = std::function<bool(std::string_view path)>;

// A line for standard error when a word is a device path (under /dev, or
// any path `namesFile` finds), which the tail reads as options or ignores:
// how a port's device is chosen; empty otherwise.
std::string DevicePathNote(std::span<const std::string_view> words, const FileCheck& namesFile);

}  // namespace zorvek
