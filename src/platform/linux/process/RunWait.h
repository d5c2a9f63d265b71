// The run's one wait: the clock's next whole second, standard input and
// the run's signals, whichever comes first.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/Platform.h"
#include "platform/linux/Files.h"
#include "platform/linux/process/Signals.h"

namespace zorvek::linux_platform {

// The machine's time zone, followed for as long as the run lasts: with TZ
// unset it is /etc/localtime, which an administrator (timedatectl) or a
// travelling laptop may replace, or rewrite in place, at any time. A
// thread of its own looks at the file and copies each new version into
// memory; the C library is then pointed at that copy, which never stalls,
// so the run's thread never waits on the file whatever it does (a network
// file system that stopped answering). TZ set stays the zone.
class MachineTimeZone {
 public:
  MachineTimeZone() noexcept;

  // Takes on the version of the zone found since the last call, if any;
  // never waits, and makes no system call when nothing changed.
  void LoadIfChanged() noexcept;

 private:
  // The copy the C library reads.
  OwnedDescriptor loaded_;
};

class RunWait {
 public:
  RunWait();
  ~RunWait();
  RunWait(const RunWait&) = delete;
  RunWait& operator=(const RunWait&) = delete;

  // SecondAhead comes a little before the next whole second of
  // CLOCK_REALTIME, the machine's zone looked at again; the call after it
  // spins to the second and returns NextSecond. NextSecond comes at once
  // when the clock is set. MidSecond, when `midSecond`, at this process's
  // moment of the second if it is still ahead. Input when `inputFd` is
  // readable (-1: input is not waited for). A signal comes first, then the
  // second, then input.
  RunEvent Next(RunSignals& signals, int inputFd, bool midSecond);

 private:
  // What the wait watches, in the order it answers when several are ready.
  enum Watched { Signals, SecondTimer, Input, WatchedCount };

  enum class Woken { AtWakeTime, BySignal, ByInput, ByClockSet };
  Woken SleepUntil(const timespec& wake, int signalFd, int inputFd);

  int timer_;
  // How far into each second the mid-second moment lies.
  std::int64_t midSecondNs_;
  // The second SecondAhead announced, in ns of CLOCK_REALTIME; 0: none.
  std::int64_t announced_ = 0;
  MachineTimeZone zone_;
};

}  // namespace zorvek::linux_platform
