// What the decimal and radix readers found, for the type-mark check.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/LetterCase.h"

namespace zorvek::number {

struct NumberReading {
  double value = 0.0;
  bool integerForm = false;  // at least one digit, no point, no exponent
  bool fitsShort = false;    // value from -32768 to 32767
  bool fitsLong = false;     // value as written from -2147483648 to 2147483647
  char mark = '\0';          // the character right after the number, NUL at the end
};

// Both start at the given position of an already limited text.
NumberReading ReadDecimalNumber(std::string_view text, std::size_t pos);
NumberReading ReadRadixNumber(std::string_view text, std::size_t pos);

}  // namespace zorvek::number
