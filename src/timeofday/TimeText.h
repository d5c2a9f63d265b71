#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zorvek {

// The body of one serial line: 7 or 8 characters, held without allocation.
struct TimeText {
  std::array<char, 8> chars{};
  std::size_t length = 0;

  std::string_view View() const { return {chars.data(), length}; }
};

// HH.MMSS text of the whole second of one seconds-of-day reading.
TimeText MakeTimeText(float secondsOfDay);

}  // namespace zorvek
