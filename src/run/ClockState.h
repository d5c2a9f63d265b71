// What the run says about the clock it sends: the calculator gets this
// machine's time, so how good that time is belongs in what the user sees.
#pragma once

#include "platform/Platform.h"

namespace zorvek {

// One line on standard error, terminal or not, so that a service's journal
// shows it too; nothing when the kernel counts the clock as synchronised.
void WarnIfClockUnsynchronized(Platform& platform);

}  // namespace zorvek
