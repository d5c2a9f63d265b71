// Whether a path may be opened as a port, decided without opening it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/linux/OwnedDescriptor.h"

namespace zorvek::linux_platform {

struct DeviceCheck {
  // The file the path led to when it was judged, held (O_PATH) without
  // being opened, so that the open reaches this file and no other.
  OwnedDescriptor handle;
  // What that file is.
  struct stat file {};
};

// The path is resolved once; a link swapped afterwards changes nothing.
// A path that is no port to take raises 55, 68 or 70, the detail saying
// what is wrong and what to do. `choice` tells how to name another port, for the remedy ("set
// ZORVEK_COM1 to the calculator's port").
DeviceCheck CheckBeforeOpen(const std::string& path, std::string_view choice);

// The tool's own terminal: that of standard input, output or error, or the
// controlling terminal.
bool IsOwnTerminal(dev_t device);

}  // namespace zorvek::linux_platform
