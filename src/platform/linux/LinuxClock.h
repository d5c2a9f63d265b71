// The local time of day.
#pragma once

#include "platform/Platform.h"

namespace zorvek::linux_platform {

ClockReading ReadLocalClock();

}  // namespace zorvek::linux_platform
