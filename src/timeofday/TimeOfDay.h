// The clock read as seconds of the day, and the HH.MMSS text a line
// carries, worked out in single precision as the calculator's own
// arithmetic would.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

// One reading of the platform clock, as seconds since local midnight with
// hundredths, the nearest single.
float ReadClock(Platform& platform);

// Largest whole number not above x, exact.
float WholePart(float x);

// A single as decimal text: a sign position, then at most seven significant
// digits in fixed form, or in exponent form when fixed would need more.
std::string FormatSingle(float x);

// The body of one serial line: 7 or 8 characters, held without allocation.
struct TimeText {
  std::array<char, 8> chars{};
  std::size_t length = 0;

  std::string_view View() const { return {chars.data(), length}; }
};

// HH.MMSS text of the whole second of one seconds-of-day reading.
TimeText MakeTimeText(float secondsOfDay);

// The next second's TimeText, made while the send loop waits, so that the
// pass that sends does no formatting between its clock reading and the write.
class PreparedTimeText {
 public:
  // Makes the text of the second after `wholeSecond`; after the last second
  // of the day that is midnight.
  void PrepareAfter(float wholeSecond);

  // The text of this reading: the prepared one when the reading falls in the
  // prepared second, otherwise made from the reading itself.
  TimeText For(float secondsOfDay) const;

 private:
  float second_ = -1.0f;
  TimeText text_;
};

}  // namespace zorvek
