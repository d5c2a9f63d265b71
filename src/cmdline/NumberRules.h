// The number rules the options are read with: a value as text to a double,
// the double rounded to a signed 32-bit integer, and such an integer back
// to text as the tool prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek {

// The leading number of a text as a double: decimal with an optional
// exponent (E or D), or &H / &O radix, with an optional type mark after it.
// Raises Overflow for a magnitude too large for a double and TypeMismatch
// for a "%" or "&" mark the number does not meet. The rest of the text is
// ignored.
double ParseNumber(std::string_view text);

// A double rounded to the nearest signed 32-bit integer, ties to even;
// raises Overflow when the rounded result does not fit.
std::int32_t RoundToLong(double value);

// A signed 32-bit integer as the tool prints it: a sign position ("-" or a
// blank), then the digits without leading zeros.
std::string FormatLong(std::int32_t value);

}  // namespace zorvek
