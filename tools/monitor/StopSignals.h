#pragma once

#include <signal.h>

namespace zorvek::monitor {

// Ctrl+C, SIGTERM, a closed terminal (SIGHUP) and a reader gone from the
// output pipe (SIGPIPE) only note that a stop is wanted; the run then ends
// in its own time, with its summary and the port put back as it was.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  static bool Wanted();

 private:
  static constexpr int Count = 4;  // SIGINT, SIGTERM, SIGHUP, SIGPIPE
  struct sigaction old_[Count] {};
};

// Holds the asynchronous ones back except while waiting under WaitMask(), so one
// cannot slip in between a look at Wanted() and the wait it should end.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  const sigset_t& WaitMask() const { return waitMask_; }

 private:
  sigset_t before_{};
  sigset_t waitMask_{};
};

}  // namespace zorvek::monitor
