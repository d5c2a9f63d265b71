#include "platform/linux/FatalSignals.h"

#include <cstdlib>
#include <exception>

#include "platform/linux/PortLockFiles.h"
#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::linux_platform {
namespace {

// Faults of the tool itself: taken whatever the disposition found, since
// the kernel kills on them anyway.
constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Sent from outside, meaning something other than "stop": the process
// still dies by them, so that whoever sent one sees it did. A signal
// ignored at start (as a script's `&` ignores SIGQUIT) stays ignored.
constexpr int FromOutside[] = {SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGPWR, SIGXCPU,
                               SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
                               SIGSTKFLT,
#endif
};

// The handler found at start: it still says why the process ends.
std::terminate_handler previousTerminate = nullptr;

// Only async-signal-safe calls from here on.
extern "C" void PutBackAndDie(int signal) {
  RestoreSavedTerminals();
  RemoveHeldLockFiles();
  RaiseByDefaultAction(signal);
  // A fault raised by the hardware strikes again when the handler returns.
}

[[noreturn]] void PutBackAndAbort() {
  RestoreSavedTerminals();
  RemoveHeldLockFiles();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

bool IgnoredAtStart(int signal) {
  struct sigaction found {};
  return sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

}  // namespace

void RaiseByDefaultAction(int signal) noexcept {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signal);
}

FatalSignals::FatalSignals() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = stack_;
    ours.ss_size = sizeof stack_;
    stackTaken_ = sigaltstack(&ours, &savedStack_) == 0;
  }
  sigemptyset(&taken_);
  for (const int signal : Faults) sigaddset(&taken_, signal);
  for (const int signal : FromOutside) {
    if (!IgnoredAtStart(signal)) sigaddset(&taken_, signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    if (!IgnoredAtStart(signal)) sigaddset(&taken_, signal);
  }
  struct sigaction action {};
  action.sa_handler = PutBackAndDie;
  // The first signal decides how the process ends; stops and continues
  // wait, so the keyboard does not change hands meanwhile.
  action.sa_mask = taken_;
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  // Once in: a second fault inside the handler kills at once.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken_, signal) == 1) sigaction(signal, &action, &saved_[signal]);
  }
  previousTerminate = std::set_terminate(PutBackAndAbort);
}

FatalSignals::~FatalSignals() {
  std::set_terminate(previousTerminate);
  previousTerminate = nullptr;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken_, signal) == 1) sigaction(signal, &saved_[signal], nullptr);
  }
  if (stackTaken_) sigaltstack(&savedStack_, nullptr);
}

}  // namespace zorvek::linux_platform
