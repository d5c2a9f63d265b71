#pragma once

#include <span>

#include "platform/Platform.h"

namespace zorvek {

// One whole run, from the program's arguments (its name first) to its exit
// status. The words are taken from them inside the trap, so that no
// storage for them is error 7 too.
int RunZorvek(Platform& platform, std::span<char* const> arguments);

// The run's ending when not even the storage kept back for the trap could
// be had: error 7, before anything is taken over.
int EndWithoutStorage(Platform& platform);

}  // namespace zorvek
