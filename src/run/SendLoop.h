#pragma once

#include "platform/Platform.h"
#include "run/RunProgress.h"
#include "serial/SerialLink.h"

namespace zorvek {

// Input: what PollKey found ended it (a key, a byte, the end of redirected
// input or a fault in reading it). Stop: a termination signal.
enum class LoopEnd { CountReached, Input, Stop };

struct LoopOutcome {
  LoopEnd end = LoopEnd::CountReached;
  KeyPollResult input;  // for Input
};

// Sends one line at each change of the clock's whole second until the
// count reaches its limit, a key is pressed, input ends or a stop arrives;
// `progress` hears of each line once it has gone to the port, and tells of
// them at the wait's moment in the middle of the second; its LinesEnded is
// the caller's, once this has returned.
LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, RunProgress& progress);

}  // namespace zorvek
