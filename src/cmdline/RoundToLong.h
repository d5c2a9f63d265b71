// A double rounded to the nearest signed 32-bit integer, ties to even;
// raises Overflow when the rounded result does not fit.
#pragma once

#include <cstdint>

namespace zorvek {

std::int32_t RoundToLong(double value);

}  // namespace zorvek
