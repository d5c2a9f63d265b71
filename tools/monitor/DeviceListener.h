#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "LineCutter.h"

namespace zorvek::monitor {

enum class ListenEnd { LinesDone, Stopped, DeviceLost };

// Reads the port until `lines` lines have ended (none: no limit), a stop
// signal, or the device goes away; `onLine` hears of each ended line.
// `cutter` keeps a line cut short by the end.
ListenEnd ListenOnDevice(int fd, std::optional<std::size_t> lines, vcalc::LineCutter& cutter,
                         const std::function<void(const vcalc::ReceivedLine&)>& onLine);

}  // namespace zorvek::monitor
