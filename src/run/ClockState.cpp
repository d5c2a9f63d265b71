#include "run/ClockState.h"

#include <array>
#include <cstdio>

namespace zorvek {

std::string DescribeClockSync(const ClockSync& sync) {
  if (!sync.synchronized) return "clock NOT synchronized";
  std::array<char, 48> text{};
  const double ms = static_cast<double>(sync.estimatedError.count()) / 1000.0;
  // The kernel caps its estimate far below what would not fit.
  (void)std::snprintf(text.data(), text.size(), "clock synced, est. error %.1f ms", ms);
  return text.data();
}

void WarnIfClockUnsynchronized(Platform& platform) {
  if (platform.ReadClockSync().synchronized) return;
  platform.WriteDiagnostic(
      "zorvek: warning: this machine's clock is not synchronized, and the calculator gets it "
      "as it is; turn on time synchronization (timedatectl set-ntp true, or an NTP service "
      "such as chrony or systemd-timesyncd) and check it with timedatectl\n");
}

}  // namespace zorvek
