#pragma once

#include <span>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

// One whole run, from the words after the program name to its exit status.
int RunZorvek(Platform& platform, std::span<const std::string_view> words);

// The same from the program's arguments, its name first: the words are
// taken from them inside the trap, so that no storage for them is error 7.
int RunZorvek(Platform& platform, std::span<char* const> arguments);

}  // namespace zorvek
