// Standard input for a sender that never yields a byte nor ends while the
// write end is held.
#pragma once

#include "platform/linux/Files.h"

namespace zorvek::bench {

struct IdlePipe {
  linux_platform::OwnedDescriptor read;
  linux_platform::OwnedDescriptor write;
};

IdlePipe MakeIdlePipe();

}  // namespace zorvek::bench
