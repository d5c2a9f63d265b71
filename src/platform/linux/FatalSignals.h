// A fault of the tool itself (a fatal signal, or std::terminate) still puts
// every saved terminal back before the process dies by that same signal.
#pragma once

#include <signal.h>

#include <iterator>
#include <memory>

namespace zorvek::linux_platform {

class FatalSignals {
 public:
  FatalSignals();
  // Puts back the dispositions, terminate handler and signal stack found.
  ~FatalSignals();
  FatalSignals(const FatalSignals&) = delete;
  FatalSignals& operator=(const FatalSignals&) = delete;

 private:
  // SIGQUIT too: it ends the process with a core, and with the terminal
  // raw it can only come from outside.
  static constexpr int Signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

  struct sigaction saved_[std::size(Signals)]{};
  // Our own stack for the handler, unless one was already in place: a
  // stack overflow leaves none to run on.
  std::unique_ptr<char[]> stack_;
  stack_t savedStack_{};
};

}  // namespace zorvek::linux_platform
