#pragma once

#include <string>

namespace zorvek {

// A single as decimal text: a sign position, then at most seven significant
// digits in fixed form, or in exponent form when fixed would need more.
std::string FormatSingle(float x);

}  // namespace zorvek
