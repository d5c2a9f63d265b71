#include "StopSignals.h"

namespace zorvek::monitor {
namespace {

volatile sig_atomic_t stopWanted = 0;

void NoteStop(int) { stopWanted = 1; }

sigset_t BothStopSignals() {
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGTERM);
  return both;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInterrupt_);
  sigaction(SIGTERM, &action, &oldTerminate_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &oldInterrupt_, nullptr);
  sigaction(SIGTERM, &oldTerminate_, nullptr);
}

bool StopSignals::Wanted() { return stopWanted != 0; }

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t both = BothStopSignals();
  sigprocmask(SIG_BLOCK, &both, &before_);
  waitMask_ = before_;
  sigdelset(&waitMask_, SIGINT);
  sigdelset(&waitMask_, SIGTERM);
}

StopSignalsHeld::~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace zorvek::monitor
