#pragma once

#include "platform/Platform.h"

namespace zorvek::linux_platform {

// The kernel's synchronisation state, read without changing anything.
ClockSync ReadKernelClockSync() noexcept;

}  // namespace zorvek::linux_platform
