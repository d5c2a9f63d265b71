/*
 * Matches a device number against /dev/console, then against the terminals that sysfs lists as
 * active consoles.
 */
#include "platform/linux/SystemConsole.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace zorvek::linux_platform {
namespace {

bool SameDevice(const std::string& path, dev_t device) {
  struct stat st {};
  // st_rdev is the device the node stands for; st_dev would be the filesystem holding it.
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

}  // namespace

bool IsSystemConsole(dev_t device) {
  if (SameDevice("/dev/console", device)) return true;
  std::ifstream active("/sys/class/tty/console/active");
  std::string name;
  while (active >> name) {
    if (SameDevice("/dev/" + name, device)) return true;
  }
  return false;
}

}  // namespace zorvek::linux_platform
