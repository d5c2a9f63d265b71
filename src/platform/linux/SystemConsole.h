#pragma once

#include <sys/types.h>

namespace zorvek::linux_platform {

// True when the device number is the system console or one of the
// terminals it is currently shown on.
bool IsSystemConsole(dev_t device);

}  // namespace zorvek::linux_platform
