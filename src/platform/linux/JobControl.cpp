#include "platform/linux/JobControl.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/linux/FatalSignals.h"

namespace zorvek::linux_platform {
namespace {

std::atomic<SavedTerminalSettings*> keyboard{nullptr};
termios ours{};
struct sigaction onStop {};

sigset_t JobSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

// Only async-signal-safe calls from here on.
void TakeOrLeave() {
  SavedTerminalSettings* held = keyboard.load();
  if (held == nullptr) return;
  if (MayReadTerminal(held->Fd())) {
    held->Reclaim(ours);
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
  sigaction(signal, &onStop, nullptr);
  TakeOrLeave();
  errno = savedErrno;
}

struct sigaction Handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = JobSignals();
  action.sa_flags = SA_RESTART;
  return action;
}

}  // namespace

bool MayReadTerminal(int fd) noexcept {
  const pid_t group = tcgetpgrp(fd);
  // Not the controlling terminal (ENOTTY), or hung up (EIO): a read cannot
  // stop the process, and on a hung-up terminal it finds the end of input.
  if (group < 0) return true;
  return group == getpgrp();
}

JobControl::JobControl(SavedTerminalSettings& held, const termios& settings) {
  const Still still;
  ours = settings;
  keyboard.store(&held);
  onStop = Handler(OnStop);
  sigaction(SIGTSTP, nullptr, &savedStop_);
  // A stop ignored at start (no job control there) stays ignored.
  if (savedStop_.sa_handler != SIG_IGN) sigaction(SIGTSTP, &onStop, nullptr);
  const struct sigaction onContinue = Handler(OnContinue);
  sigaction(SIGCONT, &onContinue, &savedContinue_);
}

JobControl::~JobControl() {
  const Still still;
  sigaction(SIGTSTP, &savedStop_, nullptr);
  sigaction(SIGCONT, &savedContinue_, nullptr);
  keyboard.store(nullptr);
}

JobControl::Still::Still() noexcept {
  const sigset_t jobSignals = JobSignals();
  sigprocmask(SIG_BLOCK, &jobSignals, &before_);
}

JobControl::Still::~Still() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace zorvek::linux_platform
