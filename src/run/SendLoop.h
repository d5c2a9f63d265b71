#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "run/ServiceManagerReport.h"
#include "run/StatusLine.h"
#include "serial/SerialLink.h"

namespace zorvek {

// Input: what PollKey found ended it (a key, a byte, the end of redirected
// input or a fault in reading it). Stop: a termination signal.
enum class LoopEnd { CountReached, Input, Stop };

struct LoopOutcome {
  LoopEnd end = LoopEnd::CountReached;
  std::int64_t linesSent = 0;
  KeyPollResult input;  // for Input
};

// Sends one line at each change of the clock's whole second until the count
// is reached (-1: no limit), a key is pressed, input ends or a stop arrives.
// The status line and the service manager hear of each line once it has
// gone to the port.
LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, std::int32_t iterationCount,
                        StatusLine& status, ServiceManagerReport& report);

}  // namespace zorvek
