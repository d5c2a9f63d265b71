// The machine's time zone, followed for as long as the run lasts: with TZ
// unset it is /etc/localtime, which an administrator (timedatectl) or a
// travelling laptop may replace at any time.
#pragma once

#include <sys/stat.h>

namespace zorvek::linux_platform {

class MachineTimeZone {
 public:
  MachineTimeZone();

  // Loads the zone again when /etc/localtime is another file than at the
  // last look; one stat when nothing changed, and none with TZ set, whose
  // value stays the zone.
  void LoadIfChanged() noexcept;

 private:
  bool followed_;
  // What the name led to at the last look; st_mode 0 for no file.
  struct stat seen_ {};
};

}  // namespace zorvek::linux_platform
