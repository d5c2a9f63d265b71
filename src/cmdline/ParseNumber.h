// The leading number of a text as a double: decimal with an optional
// exponent (E or D), or &H / &O radix, with an optional type mark after it.
// Raises Overflow for a magnitude too large for a double and TypeMismatch
// for a "%" or "&" mark the number does not meet. The rest of the text is
// ignored.
#pragma once

#include <string_view>

namespace zorvek {

double ParseNumber(std::string_view text);

}  // namespace zorvek
