#include "platform/linux/SignalHandlers.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "base/ExitStatus.h"
#include "platform/linux/EmergencyGiveBack.h"

namespace zorvek::linux_platform {
namespace {

// Only async-signal-safe calls in the handlers below and what they call.

// ---- Fatal signals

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

extern "C" void GiveBackAndDie(int signal) {
  GiveBackEverythingHeld();
  RaiseByDefaultAction(signal);
  // A fault raised by the hardware strikes again when the handler returns.
}

[[noreturn]] void GiveBackAndAbort() {
  GiveBackEverythingHeld();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

bool IgnoredAtStart(int signal) {
  struct sigaction found {};
  return sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

sigset_t JobSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigaddset(&set, signal);
  return set;
}

// ---- Stop requests

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t nothingHeld = 0;
// The stop signals that were not ignored at start.
sigset_t caughtStops;
std::atomic<bool> stopsCaught{false};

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

// ---- Job control

std::atomic<SavedTerminalSettings*> keyboard{nullptr};
std::atomic<JobControl::OursFrom> oursFrom{nullptr};
constexpr int JobStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction onStop[NSIG] {};

void TakeOrLeave() {
  SavedTerminalSettings* held = keyboard.load();
  const JobControl::OursFrom ours = oursFrom.load();
  if (held == nullptr || ours == nullptr) return;
  if (MayReadTerminal(held->Fd())) {
    held->ReadAgainWhileLent();
    held->Reclaim(ours(held->Settings()));
  } else {
    held->Lend();
  }
}

extern "C" void OnContinue(int) {
  const int savedErrno = errno;
  TakeOrLeave();
  errno = savedErrno;
}

extern "C" void OnStop(int signal) {
  const int savedErrno = errno;
  if (SavedTerminalSettings* held = keyboard.load(); held != nullptr) held->Lend();
  RaiseByDefaultAction(signal);
  // Continued; or never stopped, as in an orphaned process group.
  sigaction(signal, &onStop[signal], nullptr);
  TakeOrLeave();
  errno = savedErrno;
}

struct sigaction JobHandler(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = JobSignalSet();
  action.sa_flags = flags;
  return action;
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
  action.sa_handler = GiveBackAndDie;
  // The first signal decides how the process ends; stops and continues
  // wait, so the keyboard does not change hands meanwhile.
  action.sa_mask = taken_;
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigaddset(&action.sa_mask, signal);
  // Once in: a second fault inside the handler kills at once.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken_, signal) == 1) sigaction(signal, &action, &saved_[signal]);
  }
  previousTerminate = std::set_terminate(GiveBackAndAbort);
}

FatalSignals::~FatalSignals() {
  std::set_terminate(previousTerminate);
  previousTerminate = nullptr;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken_, signal) == 1) sigaction(signal, &saved_[signal], nullptr);
  }
  if (stackTaken_) sigaltstack(&savedStack_, nullptr);
}

StopRequests::StopRequests(ClosedPipe closedPipe) {
  sigemptyset(&caughtStops);
  const struct sigaction note = Action(NoteStop);
  for (int i = 0; i < 3; ++i) {
    sigaction(StopSignals[i], nullptr, &saved_[i]);
    if (saved_[i].sa_handler == SIG_IGN) continue;
    sigaddset(&caughtStops, StopSignals[i]);
    sigaction(StopSignals[i], &note, nullptr);
    touched_[i] = true;
  }
  stopsCaught.store(true);
  if (closedPipe == ClosedPipe::RequestsAStop) {
    sigaction(SIGPIPE, &note, &saved_[3]);
    touched_[3] = true;
    return;
  }
  // A closed pipe or a file past its size limit then shows in the write's
  // result (EPIPE, EFBIG) instead of killing the process.
  const struct sigaction ignore = Action(SIG_IGN);
  sigaction(SIGPIPE, &ignore, &saved_[3]);
  sigaction(SIGXFSZ, &ignore, &saved_[4]);
  touched_[3] = touched_[4] = true;
}

StopRequests::~StopRequests() {
  constexpr int Signals[Count] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  for (int i = 0; i < Count; ++i) {
    if (touched_[i]) sigaction(Signals[i], &saved_[i], nullptr);
  }
  stopsCaught.store(false);
}

bool StopRequested() noexcept {
  if (stopSignal != 0) return true;
  if (!stopsCaught.load()) return false;
  sigset_t pending;
  sigpending(&pending);
  for (const int signal : StopSignals) {
    if (sigismember(&caughtStops, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

// Only those caught: one ignored at start and held off would wait as
// pending, and look like a stop to whoever reads the pending set.
StopsHeldOff::StopsHeldOff() {
  sigset_t stops;
  sigemptyset(&stops);
  if (stopsCaught.load()) stops = caughtStops;
  sigprocmask(SIG_BLOCK, &stops, &savedMask_);
  waitMask_ = savedMask_;
  for (const int signal : StopSignals) {
    if (sigismember(&stops, signal) == 1) sigdelset(&waitMask_, signal);
  }
}

StopsHeldOff::~StopsHeldOff() { sigprocmask(SIG_SETMASK, &savedMask_, nullptr); }

void StopsHeldOff::EndingOnStop(const std::function<void()>& step) {
  nothingHeld = 1;
  sigset_t held;
  sigprocmask(SIG_SETMASK, &waitMask_, &held);
  step();
  sigprocmask(SIG_SETMASK, &held, nullptr);
  nothingHeld = 0;
}

JobSignals::JobSignals(StoppedWrite stoppedWrite) {
  const JobControl::Still still;
  for (int i = 0; i < 3; ++i) {
    const int signal = JobStops[i];
    sigaction(signal, nullptr, &saved_[i]);
    if (saved_[i].sa_handler == SIG_IGN) continue;
    const bool fails = signal == SIGTTOU && stoppedWrite == StoppedWrite::Fails;
    onStop[signal] = JobHandler(OnStop, fails ? 0 : SA_RESTART);
    sigaction(signal, &onStop[signal], nullptr);
  }
  const struct sigaction onContinue = JobHandler(OnContinue, SA_RESTART);
  sigaction(SIGCONT, &onContinue, &saved_[3]);
}

JobSignals::~JobSignals() {
  const JobControl::Still still;
  for (int i = 0; i < 3; ++i) sigaction(JobStops[i], &saved_[i], nullptr);
  sigaction(SIGCONT, &saved_[3], nullptr);
}

JobControl::JobControl(SavedTerminalSettings& held, OursFrom ours) {
  const Still still;
  oursFrom.store(ours);
  keyboard.store(&held);
}

JobControl::~JobControl() {
  const Still still;
  keyboard.store(nullptr);
  oursFrom.store(nullptr);
}

JobControl::Still::Still() noexcept {
  const sigset_t jobSignals = JobSignalSet();
  sigprocmask(SIG_BLOCK, &jobSignals, &before_);
}

JobControl::Still::~Still() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

bool MayReadTerminal(int fd) noexcept {
  const pid_t group = tcgetpgrp(fd);
  // Not the controlling terminal (ENOTTY), or hung up (EIO): a read cannot
  // stop the process, and on a hung-up terminal it finds the end of input.
  if (group < 0) return true;
  return group == getpgrp();
}

bool WriteWouldStop(int fd) noexcept {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0 || (settings.c_lflag & TOSTOP) == 0 || MayReadTerminal(fd)) return false;
  // The kernel lets the write through where SIGTTOU is ignored or held.
  struct sigaction disposition {};
  sigset_t blocked;
  sigemptyset(&blocked);
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  return sigaction(SIGTTOU, nullptr, &disposition) == 0 && disposition.sa_handler != SIG_IGN &&
         sigismember(&blocked, SIGTTOU) == 0;
}

}  // namespace zorvek::linux_platform
