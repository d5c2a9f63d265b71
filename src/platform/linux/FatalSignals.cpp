#include "platform/linux/FatalSignals.h"

#include <cstdlib>
#include <exception>

#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::linux_platform {
namespace {

constexpr std::size_t StackSize = std::size_t{64} * 1024;

// The handler found at start: it still says why the process ends.
std::terminate_handler previousTerminate = nullptr;

// Only async-signal-safe calls from here on.
extern "C" void PutBackAndDie(int signal) {
  RestoreSavedTerminals();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signal);
  // A fault raised by the hardware strikes again when the handler returns.
}

[[noreturn]] void PutBackAndAbort() {
  RestoreSavedTerminals();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

FatalSignals::FatalSignals() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_ = std::make_unique<char[]>(StackSize);
    stack_t ours{};
    ours.ss_sp = stack_.get();
    ours.ss_size = StackSize;
    if (sigaltstack(&ours, &savedStack_) != 0) stack_.reset();
  }
  struct sigaction action {};
  action.sa_handler = PutBackAndDie;
  sigemptyset(&action.sa_mask);
  // Once in: a second fault inside the handler kills at once.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], &action, &saved_[i]);
  previousTerminate = std::set_terminate(PutBackAndAbort);
}

FatalSignals::~FatalSignals() {
  std::set_terminate(previousTerminate);
  previousTerminate = nullptr;
  for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], &saved_[i], nullptr);
  if (stack_) sigaltstack(&savedStack_, nullptr);
}

}  // namespace zorvek::linux_platform
