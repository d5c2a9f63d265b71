#pragma once

#include <algorithm>
#include <array>

namespace zorvek {

// The speeds the tool runs a port at, in bit/s: what /B accepts, what the
// link checks and what the platform knows how to set. Nothing else is one.
inline constexpr std::array<int, 3> LineSpeeds{1200, 2400, 9600};

constexpr bool IsLineSpeed(int bitsPerSecond) {
  return std::find(LineSpeeds.begin(), LineSpeeds.end(), bitsPerSecond) != LineSpeeds.end();
}

}  // namespace zorvek
