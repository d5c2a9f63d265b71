#include "platform/linux/KernelClockSync.h"

#include <sys/timex.h>

namespace zorvek::linux_platform {

ClockSync ReadKernelClockSync() noexcept {
  timex tx{};  // modes 0: a reading only, allowed to any user
  const int state = adjtimex(&tx);
  ClockSync sync;
  sync.synchronized = state != -1 && state != TIME_ERROR && (tx.status & STA_UNSYNC) == 0;
  sync.estimatedError = std::chrono::microseconds(tx.esterror);
  sync.maximumError = std::chrono::microseconds(tx.maxerror);
  return sync;
}

}  // namespace zorvek::linux_platform
