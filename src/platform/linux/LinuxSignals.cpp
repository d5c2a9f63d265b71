#include "platform/linux/LinuxSignals.h"

namespace zorvek::linux_platform {
namespace {

volatile sig_atomic_t stopSignal = 0;

extern "C" void NoteStop(int signal) { stopSignal = signal; }

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void Catch(int signal, struct sigaction& saved) {
  sigaction(signal, nullptr, &saved);
  if (saved.sa_handler == SIG_IGN) return;  // as under nohup: stays ignored
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, &saved);
}

}  // namespace

LinuxSignals::LinuxSignals() {
  // Held off everywhere but in the wait, so a stop never cuts a step short.
  const sigset_t stop = StopSignals();
  sigprocmask(SIG_BLOCK, &stop, &savedMask_);
  waitMask_ = savedMask_;
  sigdelset(&waitMask_, SIGINT);
  sigdelset(&waitMask_, SIGTERM);
  sigdelset(&waitMask_, SIGHUP);
  Catch(SIGINT, savedInt_);
  Catch(SIGTERM, savedTerm_);
  Catch(SIGHUP, savedHup_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &savedPipe_);
}

LinuxSignals::~LinuxSignals() {
  // Let a pending stop reach our own handler before the old ones return,
  // so that it ends the run as asked instead of killing the process.
  const sigset_t stop = StopSignals();
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  sigaction(SIGINT, &savedInt_, nullptr);
  sigaction(SIGTERM, &savedTerm_, nullptr);
  sigaction(SIGHUP, &savedHup_, nullptr);
  sigaction(SIGPIPE, &savedPipe_, nullptr);
  sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
}

bool LinuxSignals::StopRequested() const {
  if (stopSignal != 0) return true;
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
         sigismember(&pending, SIGHUP) == 1;
}

}  // namespace zorvek::linux_platform
