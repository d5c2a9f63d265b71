#include "platform/linux/LinuxClock.h"

#include <time.h>

#include <algorithm>

namespace zorvek::linux_platform {

ClockReading ReadLocalClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace zorvek::linux_platform
