#pragma once

#include "cmdline/Console.h"
#include "platform/Platform.h"

namespace zorvek {

// The one console line that ends a run stopped by a numbered error. When the
// console itself fails while it is written, the default report stands in.
void FatalErrorTrap(Platform& platform, Console& console, int number) noexcept;

}  // namespace zorvek
