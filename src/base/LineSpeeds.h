#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace zorvek {

// The speeds the tool runs a port at, in bit/s: what /B accepts, what the
// link checks and what the platform knows how to set. Nothing else is one.
inline constexpr std::array<int, 3> LineSpeeds{1200, 2400, 9600};

constexpr bool IsLineSpeed(int speed) {
  return std::find(LineSpeeds.begin(), LineSpeeds.end(), speed) != LineSpeeds.end();
}

// The speeds as a user reads them: ", " and " or " give "1200, 2400 or 9600".
inline std::string LineSpeedsText(std::string_view between = ", ", std::string_view beforeLast = " or ") {
  std::string text;
  for (std::size_t k = 0; k < LineSpeeds.size(); ++k) {
    if (k != 0) text += k + 1 == LineSpeeds.size() ? beforeLast : between;
    text += std::to_string(LineSpeeds[k]);
  }
  return text;
}

}  // namespace zorvek
