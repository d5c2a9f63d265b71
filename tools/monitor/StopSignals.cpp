/*
 * Turns stop signals into a flag that the run looks at when it is ready. The handler does nothing
 * but set it, and it is never cleared, so one signal keeps Wanted() true.
 */
#include "StopSignals.h"

namespace zorvek::monitor {
namespace {

volatile sig_atomic_t stopWanted = 0;

void NoteStop(int) { stopWanted = 1; }

constexpr int Stops[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// SIGPIPE comes from the monitor's own write, never during a wait.
constexpr int HeldStops[] = {SIGINT, SIGTERM, SIGHUP};
// Both loops walk Stops and old_ together by Count, so the three must agree.
static_assert(sizeof Stops / sizeof Stops[0] == 4);

sigset_t HeldStopSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int stop : HeldStops) sigaddset(&held, stop);
  return held;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < Count; ++i) sigaction(Stops[i], &action, &old_[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < Count; ++i) sigaction(Stops[i], &old_[i], nullptr);
}

bool StopSignals::Wanted() { return stopWanted != 0; }

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t held = HeldStopSignals();
  sigprocmask(SIG_BLOCK, &held, &before_);
  waitMask_ = before_;
  // Taken out even if the caller had them blocked, so that they can end the wait.
  for (const int stop : HeldStops) sigdelset(&waitMask_, stop);
}

StopSignalsHeld::~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace zorvek::monitor
