#include "platform/linux/LinuxSignals.h"

#include <unistd.h>

#include "base/ExitStatus.h"

namespace zorvek::linux_platform {
namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t nothingHeld = 0;

extern "C" void NoteStop(int signal) {
  // With nothing taken there is nothing to give back, and the call it
  // interrupts may never return.
  if (nothingHeld != 0) _exit(exit_status::Success);
  stopSignal = signal;
}

// No SA_RESTART: a call that waits returns when a stop arrives.
struct sigaction Action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  return action;
}

}  // namespace

LinuxSignals::LinuxSignals() {
  sigemptyset(&caught_);
  for (int i = 0; i < 3; ++i) {
    sigaction(StopSignals[i], nullptr, &saved_[i]);
    // A signal ignored at start (as under nohup) stays ignored.
    if (saved_[i].sa_handler != SIG_IGN) sigaddset(&caught_, StopSignals[i]);
  }
  // Held off everywhere but in the wait, so a stop never cuts a step short.
  sigprocmask(SIG_BLOCK, &caught_, &savedMask_);
  waitMask_ = savedMask_;
  const struct sigaction note = Action(NoteStop);
  for (int signal : StopSignals) {
    if (sigismember(&caught_, signal) == 1) {
      sigdelset(&waitMask_, signal);
      sigaction(signal, &note, nullptr);
    }
  }
  // A closed pipe or a file past its size limit then shows in the write's
  // result (EPIPE, EFBIG) instead of killing the process.
  const struct sigaction ignore = Action(SIG_IGN);
  sigaction(SIGPIPE, &ignore, &savedPipe_);
  sigaction(SIGXFSZ, &ignore, &savedFileSize_);
}

LinuxSignals::~LinuxSignals() {
  // Let a pending stop reach our own handler before the old ones return,
  // so that it ends the run as asked instead of killing the process.
  sigprocmask(SIG_UNBLOCK, &caught_, nullptr);
  for (int i = 0; i < 3; ++i) sigaction(StopSignals[i], &saved_[i], nullptr);
  sigaction(SIGPIPE, &savedPipe_, nullptr);
  sigaction(SIGXFSZ, &savedFileSize_, nullptr);
  sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
}

void LinuxSignals::EndingOnStop(const std::function<void()>& step) {
  nothingHeld = 1;
  sigset_t held;
  sigprocmask(SIG_SETMASK, &waitMask_, &held);
  step();
  sigprocmask(SIG_SETMASK, &held, nullptr);
  nothingHeld = 0;
}

bool LinuxSignals::StopRequested() const {
  if (stopSignal != 0) return true;
  sigset_t pending;
  sigpending(&pending);
  for (int signal : StopSignals) {
    if (sigismember(&caught_, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

}  // namespace zorvek::linux_platform
