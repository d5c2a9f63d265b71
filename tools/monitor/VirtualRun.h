#pragma once

#include "MonitorOptions.h"

namespace zorvek::monitor {

// Runs zorvek against two virtual ports, shows and checks what arrives,
// and returns zorvek's exit status (128 + signal when it was killed).
int RunAgainstVirtualPorts(const MonitorOptions& options);

}  // namespace zorvek::monitor
