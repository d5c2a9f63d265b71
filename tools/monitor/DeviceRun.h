#pragma once

#include "MonitorOptions.h"

namespace zorvek::monitor {

// Listens on the device, shows and checks each line, and ends with the
// summary: 0 after a run, 1 when the device went away.
int ListenOnRealPort(const MonitorOptions& options);

}  // namespace zorvek::monitor
