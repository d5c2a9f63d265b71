#pragma once

#include <span>
#include <string_view>

#include "platform/Platform.h"
#include "run/StorageReserve.h"

namespace zorvek {

// One whole run, from the words after the program name to its exit status.
int RunZorvek(Platform& platform, std::span<const std::string_view> words);

// The same from the program's arguments, its name first, with the storage
// kept back before anything else was made: the words are taken from them
// inside the trap, so that no storage for them is error 7 too.
int RunZorvek(Platform& platform, const StorageReserve& reserve, std::span<char* const> arguments);

}  // namespace zorvek
