// Who holds the flock on a device, as /proc/locks tells it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace zorvek::linux_platform {

// The pid in one line of /proc/locks when it is a flock on the file
// `device` (the file system's device number) and `inode`.
std::optional<pid_t> FlockHolderIn(std::string_view locksLine, dev_t device, ino_t inode);

// "process 1234 (picocom)"; empty when /proc/locks does not tell.
std::string DescribeLockHolder(const struct stat& file);

}  // namespace zorvek::linux_platform
