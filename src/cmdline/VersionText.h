// The answer to --version: "zorvek" and the version the build was made from.
#pragma once

#include <string_view>

#include "cmdline/Console.h"

namespace zorvek {

std::string_view VersionLine();
void PrintVersion(Console& console);

}  // namespace zorvek
