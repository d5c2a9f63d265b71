// The local time of day, and waiting for its next whole second.
#pragma once

#include <signal.h>

#include "platform/Platform.h"
#include "platform/linux/MachineTimeZone.h"

namespace zorvek::linux_platform {

ClockReading ReadLocalClock();

class SecondWaiter {
 public:
  SecondWaiter();
  ~SecondWaiter();
  SecondWaiter(const SecondWaiter&) = delete;
  SecondWaiter& operator=(const SecondWaiter&) = delete;

  // Returns just after the next whole second of CLOCK_REALTIME begins, or
  // earlier when keyDescriptor is readable, a stop signal arrives, or the
  // clock is set. The machine's zone is looked at again before the spin,
  // so that the reading after it costs no system call of its own.
  void Wait(int keyDescriptor, const sigset_t* waitMask);

 private:
  bool SleepUntil(const timespec& wake, int keyDescriptor, const sigset_t* waitMask);

  int timer_;
  MachineTimeZone zone_;
};

}  // namespace zorvek::linux_platform
