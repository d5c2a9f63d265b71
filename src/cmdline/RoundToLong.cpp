#include "cmdline/RoundToLong.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/NumberedError.h"

namespace zorvek {

namespace {

// Independent of the floating-point environment's rounding mode.
double RoundHalfToEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;  // exact for every finite double
  if (fraction > 0.5) return below + 1.0;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::string Shown(double value) {
  std::array<char, 32> text{};
  // 15 significant digits and an exponent always fit.
  (void)std::snprintf(text.data(), text.size(), "%.15G", value);
  return text.data();
}

}  // namespace

std::int32_t RoundToLong(double value) {
  const double rounded = RoundHalfToEven(value);
  // Written so that NaN and infinities fail the test too.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw NumberedError(error::Overflow,
                        "the value " + Shown(value) + " is outside -2147483648 to 2147483647");
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace zorvek
