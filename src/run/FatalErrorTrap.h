#pragma once

#include <string>

#include "base/NumberedError.h"
#include "cmdline/Console.h"
#include "platform/Platform.h"

namespace zorvek {

// The one console line that ends a run stopped by a numbered error. When the
// console itself fails while it is written, the default report stands in.
// Standard error gets the error's detail: what failed and what to do.
void FatalErrorTrap(Platform& platform, Console& console, const NumberedError& failure) noexcept;

// What failed and what to do, on one line with every control shown
// escaped: the words after "zorvek: " on standard error.
std::string FailureExplanation(const NumberedError& failure);

}  // namespace zorvek
