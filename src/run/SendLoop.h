#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "run/ServiceManagerReport.h"
#include "run/StatusLine.h"
#include "serial/SerialLink.h"

namespace zorvek {

enum class LoopEnd {
  CountReached,
  Key,         // a key on the keyboard's terminal
  InputByte,   // a byte of standard input that is not a terminal
  EndOfInput,  // standard input ended
  InputFault,  // standard input could not be read: it ends the run as its end does
  Stop         // a termination signal
};

struct LoopOutcome {
  LoopEnd end = LoopEnd::CountReached;
  std::int64_t linesSent = 0;
  std::string inputFault;  // why, for InputFault
};

// Sends one line at each change of the clock's whole second until the count
// is reached (-1: no limit), a key is pressed, input ends or a stop arrives.
// The status line and the service manager hear of each line once it has
// gone to the port.
LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, std::int32_t iterationCount,
                        StatusLine& status, ServiceManagerReport& report);

}  // namespace zorvek
