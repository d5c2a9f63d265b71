#include "run/ClockState.h"

#include <string>

#include "timeofday/ClockSyncText.h"

namespace zorvek {

void WarnIfClockUnsynchronized(Platform& platform) {
  const ClockSync sync = platform.ReadClockSync();
  if (sync.synchronized) return;
  std::string warning = "zorvek: warning: this machine's clock is not synchronized";
  // Zero when the kernel could not be asked: then there is no bound to give.
  if (sync.maximumError.count() > 0) {
    warning += " (the kernel bounds its error at " + ClockErrorText(sync.maximumError) + ")";
  }
  warning +=
      ", and the calculator gets it as it is; turn on time synchronization (timedatectl set-ntp true, "
      "or an NTP service such as chrony or systemd-timesyncd) and check it with timedatectl\n";
  platform.WriteDiagnostic(warning);
}

}  // namespace zorvek
