// The run's one wait: the clock's next whole second, standard input and
// the run's signals, whichever comes first.
#pragma once

#include <time.h>

#include "platform/Platform.h"
#include "platform/linux/MachineTimeZone.h"
#include "platform/linux/Signals.h"

namespace zorvek::linux_platform {

class RunWait {
 public:
  RunWait();
  ~RunWait();
  RunWait(const RunWait&) = delete;
  RunWait& operator=(const RunWait&) = delete;

  // NextSecond comes just after the next whole second of CLOCK_REALTIME
  // begins, or at once when the clock is set; Input when `inputFd` is
  // readable (-1: input is not waited for). A signal comes first, then the
  // second, then input. The machine's zone is looked at again before the
  // spin, so that the reading after it costs no system call of its own.
  RunEvent Next(RunSignals& signals, int inputFd);

 private:
  // What the wait watches, in the order it answers when several are ready.
  enum Watched { Signals, SecondTimer, Input, WatchedCount };

  enum class Woken { AtWakeTime, BySignal, ByInput, ByClockSet };
  Woken SleepUntil(const timespec& wake, int signalFd, int inputFd);

  int timer_;
  MachineTimeZone zone_;
};

}  // namespace zorvek::linux_platform
