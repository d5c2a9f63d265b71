#pragma once

#include "platform/Platform.h"

namespace zorvek {

// Seconds since local midnight with hundredths, as the nearest single.
float SecondsOfDayFrom(const ClockReading& reading);

// One reading of the platform clock, as seconds of the day.
float ReadClock(Platform& platform);

// Largest whole number not above x, exact.
float WholePart(float x);

}  // namespace zorvek
