// Who holds a device: the flock on it, as /proc/locks tells it, and the
// process named as its holder elsewhere.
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

// The process is there and has not ended: one that was killed and waits
// for its parent to reap it (state Z) holds nothing any more.
bool ProcessAlive(pid_t pid);

// "process 1234 (picocom)", or "process 1234" when its name cannot be read.
// The name is the process's own choice: shown, it must be escaped.
std::string DescribeProcess(pid_t pid);

}  // namespace zorvek::linux_platform
