// The two fixed texts: the usage block that follows every command-line
// message, and the extended help shown for "/?".
#pragma once

#include "cmdline/Console.h"

namespace zorvek {

void PrintUsage(Console& console);
void PrintExtendedHelp(Console& console);

}  // namespace zorvek
