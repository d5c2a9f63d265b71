// Every signal whose default action ends the process, and std::terminate,
// puts every saved terminal back and removes the lock files held before the
// process dies by that same signal; only SIGINT, SIGTERM and SIGHUP are
// stop requests instead.
#pragma once

#include <signal.h>

#include <cstddef>

namespace zorvek::linux_platform {

// Takes the signal's default action at once: ends or stops the process, or
// returns when the process is continued. Async-signal-safe; the handler
// that calls it is no longer in place afterwards.
void RaiseByDefaultAction(int signal) noexcept;

class FatalSignals {
 public:
  FatalSignals();
  // Puts back the dispositions, terminate handler and signal stack found.
  ~FatalSignals();
  FatalSignals(const FatalSignals&) = delete;
  FatalSignals& operator=(const FatalSignals&) = delete;

 private:
  sigset_t taken_{};
  struct sigaction saved_[NSIG]{};
  // Our own stack for the handler, unless one was already in place: a
  // stack overflow leaves none to run on. Held in the object, so that
  // taking it cannot fail for want of storage before the trap is in place.
  alignas(16) char stack_[std::size_t{64} * 1024]{};
  bool stackTaken_ = false;
  stack_t savedStack_{};
};

}  // namespace zorvek::linux_platform
