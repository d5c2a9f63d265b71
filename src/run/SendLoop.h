#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "serial/SerialLink.h"

namespace zorvek {

// Sends one line at each change of the clock's whole second until the count
// is reached (-1: no limit), a key is pressed, input ends or a stop arrives.
void RunSendLoop(Platform& platform, SerialLink& link, std::int32_t iterationCount);

}  // namespace zorvek
