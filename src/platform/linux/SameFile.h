#pragma once

#include <sys/stat.h>

namespace zorvek::linux_platform {

// One file seen twice: the same inode on the same device, of the same type,
// and for a device node the same device.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
         (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

}  // namespace zorvek::linux_platform
