#include "ExpectedTimeText.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/Files.h"

namespace zorvek::vcalc {

std::string ExpectedTimeText(int hours, int minutes, int seconds) {
  if (hours == 0 && minutes == 0 && seconds == 0) return " .000000";
  char digits[8];
  (void)std::snprintf(digits, sizeof digits, "%02d%02d", minutes % 100, seconds % 100);
  std::string fraction = digits;
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = " ";
  if (hours != 0) text += std::to_string(hours);
  text += "." + fraction + "0000";
  return text.substr(0, 8);
}

namespace {

// The C library loads /etc/localtime again only when its inode or its
// modification second moved, which a copy made in place (`cp -p`) keeps:
// for one, it is led once through another zone, which it then leaves for
// the file read afresh. Its change time moves on every write.
void LoadZoneAgain() {
  static struct stat seen {};
  struct stat now {};
  if (std::getenv("TZ") == nullptr && stat("/etc/localtime", &now) == 0 && !linux_platform::Unchanged(now, seen)) {
    seen = now;
    setenv("TZ", "UTC0", 1);
    tzset();
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace

tm MachineLocalTime(time_t at) {
  // localtime_r alone keeps the zone it loaded first.
  LoadZoneAgain();
  tm local{};
  localtime_r(&at, &local);
  return local;
}

std::string ExpectedTimeTextAt(const timespec& arrival) {
  const tm local = MachineLocalTime(arrival.tv_sec);
  // A leap second counts as the last ordinary one.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  return ExpectedTimeText(local.tm_hour, local.tm_min, seconds);
}

}  // namespace zorvek::vcalc
