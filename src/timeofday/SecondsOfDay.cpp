#include "timeofday/SecondsOfDay.h"

#include <cmath>

namespace zorvek {

float SecondsOfDayFrom(const ClockReading& reading) {
  // Below 2^24, so the count of hundredths is exact as a single and the
  // division rounds once.
  const int hundredths =
      ((reading.hours * 60 + reading.minutes) * 60 + reading.seconds) * 100 + reading.hundredths;
  return static_cast<float>(hundredths) / 100.0f;
}

float ReadClock(Platform& platform) { return SecondsOfDayFrom(platform.ReadLocalTime()); }

float WholePart(float x) { return std::floor(x); }

}  // namespace zorvek
