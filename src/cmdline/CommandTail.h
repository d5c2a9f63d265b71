// Cutting the command tail into option arguments: each begins with "/" and
// runs to the next blank or "/"; everything else in the tail is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvek {

// The command tail as the tool sees it: the words joined by single blanks,
// leading blanks removed, a to z upper-cased, cut before a CR or NUL.
std::string FetchCommandTail(std::span<const std::string_view> words);

inline constexpr std::int16_t MaxOptionArgs = 4;

// Element k - 1 holds the k-th argument found; only the first fill-count
// elements are used.
using OptionArgs = std::array<std::string, MaxOptionArgs>;

enum class SplitOutcome {
  Stored,           // every argument of the tail is stored
  TooManyArguments  // a fifth was found; the rest is unread
};

// Sets fill to 0, then stores the arguments of commandTail in order. On
// TooManyArguments, fill is MaxOptionArgs and the first four are stored.
SplitOutcome SplitCommandTail(std::string_view commandTail, std::int16_t& fill, OptionArgs& args);

}  // namespace zorvek
