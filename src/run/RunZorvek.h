#pragma once

#include <span>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

// One whole run, from the words after the program name to its exit status.
int RunZorvek(Platform& platform, std::span<const std::string_view> words);

}  // namespace zorvek
