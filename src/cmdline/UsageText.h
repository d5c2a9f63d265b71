// The two fixed texts: the usage block that follows every command-line
// message, and the extended help shown for "/?"; --help adds to the latter
// where the ports' devices come from.
#pragma once

#include "cmdline/Console.h"

namespace zorvek {

void PrintUsage(Console& console);
void PrintExtendedHelp(Console& console);
void PrintHelpWithEnvironment(Console& console);

}  // namespace zorvek
