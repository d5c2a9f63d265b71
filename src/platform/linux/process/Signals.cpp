#include "platform/linux/process/Signals.h"

#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "base/RunSettings.h"
#include "platform/linux/Files.h"

namespace zorvek::linux_platform {

namespace {

// Only async-signal-safe calls in the handlers below and what they call.

struct sigaction Action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  return action;
}

sigset_t Only(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}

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

// The C library's raise and sigaction refuse its own two real-time
// signals; the handler's SA_RESETHAND and SA_NODEFER already did for them
// what sigaction and the unblocking do for the others.
void DieByDefaultAction(int signal) noexcept {
  const struct sigaction fallback = Action(SIG_DFL);
  sigaction(signal, &fallback, nullptr);
  const sigset_t only = Only(signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)syscall(SYS_tgkill, getpid(), gettid(), signal);
}

extern "C" void GiveBackAndDie(int signal) {
  GiveBackEverythingHeld();
  DieByDefaultAction(signal);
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

// ---- The run's signals

constexpr int StopRequests[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int JobStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Reached only while EndingOnStop lets the stop requests through, or for
// good where no signal descriptor could be had.
extern "C" void EndOnStop(int) {
  GiveBackEverythingHeld();
  _exit(exit_status::Success);
}

// What a signal that the run takes asks of it.
RunSignals::Asked AskedBy(int signal) {
  if (signal == SIGCONT) return RunSignals::Asked::Continue;
  if (std::find(std::begin(JobStops), std::end(JobStops), signal) != std::end(JobStops)) return RunSignals::Asked::JobStop;
  return RunSignals::Asked::Stop;
}

}  // namespace

// The real-time signals below SIGRTMIN are the C library's own (32 cancels
// a thread, 33 carries a change of user id to every thread), and its
// sigaction neither sets nor reads them. The tool cancels no thread and
// changes no id, so from outside they are two more real-time signals that
// end the process, and they get the same handler through the kernel's own
// call, as the kernel holds it for SIGSEGV: with the library's return
// trampoline, which a handler installed by hand would lack. The library
// puts its handler of 33 in place when the process makes its first thread:
// taken before that, 33 would be the library's again.
long FatalSignals::KernelSigaction(int signal, const KernelAction* action, KernelAction* old) noexcept {
  return syscall(SYS_rt_sigaction, signal, action, old, sizeof(KernelAction::mask));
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
  struct sigaction action = Action(GiveBackAndDie);
  // The first signal decides how the process ends.
  action.sa_mask = taken_;
  // Once in: a second fault inside the handler kills at once.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken_, signal) == 1) sigaction(signal, &action, &saved_[signal]);
  }
  KernelAction ours{};
  for (int i = 0; i < LibrarysOwn && __SIGRTMIN + i < SIGRTMIN; ++i) {
    KernelAction& found = librarysOwn_[i];
    tookLibrarysOwn_[i] = KernelSigaction(SIGSEGV, nullptr, &ours) == 0 &&
                          KernelSigaction(__SIGRTMIN + i, nullptr, &found) == 0 && found.handler != SIG_IGN &&
                          KernelSigaction(__SIGRTMIN + i, &ours, nullptr) == 0;
  }
  previousTerminate = std::set_terminate(GiveBackAndAbort);
}

FatalSignals::~FatalSignals() {
  std::set_terminate(previousTerminate);
  previousTerminate = nullptr;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken_, signal) == 1) sigaction(signal, &saved_[signal], nullptr);
  }
  for (int i = 0; i < LibrarysOwn; ++i) {
    if (tookLibrarysOwn_[i]) KernelSigaction(__SIGRTMIN + i, &librarysOwn_[i], nullptr);
  }
  if (stackTaken_) sigaltstack(&savedStack_, nullptr);
}

sigset_t HelperThreadSignals() noexcept {
  sigset_t held;
  sigfillset(&held);
  for (const int signal : Faults) sigdelset(&held, signal);
  return held;
}

RunSignals::RunSignals(ClosedPipe closedPipe) {
  sigemptyset(&caught_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
    if (!IgnoredAtStart(signal)) sigaddset(&caught_, signal);
  }
  sigaddset(&caught_, SIGCONT);
  const struct sigaction end = Action(EndOnStop);
  for (int i = 0; i < 3; ++i) {
    if (sigismember(&caught_, StopRequests[i]) == 0) continue;
    sigaction(StopRequests[i], &end, &saved_[i]);
    touched_[i] = true;
  }
  if (closedPipe == ClosedPipe::RequestsAStop) {
    sigaddset(&caught_, SIGPIPE);
  } else {
    // A closed pipe or a file past its size limit then shows in the write's
    // result (EPIPE, EFBIG) instead of killing the process.
    const struct sigaction ignore = Action(SIG_IGN);
    sigaction(SIGPIPE, &ignore, &saved_[3]);
    sigaction(SIGXFSZ, &ignore, &saved_[4]);
    touched_[3] = touched_[4] = true;
  }
  sigprocmask(SIG_BLOCK, &caught_, &savedMask_);
  fd_ = signalfd(-1, &caught_, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without a descriptor no wait could wake for them: they take their own
  // actions, a stop request its handler, which gives back what is held and
  // ends the process.
  if (fd_ < 0) sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
}

// The handler of a stop request, still in place, ends the process should
// one slip in between the last look and the old mask.
RunSignals::~RunSignals() {
  while (Take()) {
  }
  if (fd_ >= 0) ::close(fd_);
  sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
  constexpr int Signals[Handled] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  for (int i = 0; i < Handled; ++i) {
    if (touched_[i]) sigaction(Signals[i], &saved_[i], nullptr);
  }
}

std::optional<RunSignals::Asked> RunSignals::Take() noexcept {
  const timespec now{0, 0};
  const int signal = sigtimedwait(&caught_, nullptr, &now);
  if (signal < 0) return std::nullopt;
  const Asked asked = AskedBy(signal);
  if (asked == Asked::JobStop) lastStop_ = signal;
  return asked;
}

// The continue is taken here, so that it tells whether the stop happened;
// one that waited from before belongs to this stop too.
bool RunSignals::StopBy(int signal) noexcept {
  const sigset_t continued = Only(SIGCONT);
  const timespec now{0, 0};
  while (sigtimedwait(&continued, nullptr, &now) == SIGCONT) {
  }
  // Held off, the stop waits; let through, it takes its default action.
  const sigset_t stop = Only(signal);
  (void)raise(signal);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  return sigtimedwait(&continued, nullptr, &now) == SIGCONT;
}

void RunSignals::EndingOnStop(const std::function<void()>& step) {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : StopRequests) {
    if (sigismember(&caught_, signal) == 1) sigaddset(&stops, signal);
  }
  // A stop read already was noted by the wait: the run ends on it after the step.
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  step();
  if (fd_ >= 0) sigprocmask(SIG_BLOCK, &stops, nullptr);
}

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
  return !IgnoredAtStart(SIGTTOU);
}

namespace {

// A handler acts on a Held slot only: one whose contents are written.
enum State : int { Free, Filling, Held, Released };

struct Slot {
  std::atomic<int> state{Free};
  int fd = -1;  // a terminal's; -1 for a file
  bool exclusiveOnly = false;  // the terminal's exclusive mode ends, its settings stay
  termios settings{};
  std::array<char, PATH_MAX> path{};
  struct stat made {};  // a mode of 0: whatever file is at the path
};

static_assert(std::atomic<int>::is_always_lock_free);

// The keyboard, two ports' terminals and their lock files, with room to spare.
constexpr int SlotCount = 10;
Slot slots[SlotCount];

int Reserve() noexcept {
  for (int i = 0; i < SlotCount; ++i) {
    int expected = Free;
    if (slots[i].state.compare_exchange_strong(expected, Filling)) return i;
  }
  return -1;
}

void RemoveFile(const Slot& slot) noexcept {
  struct stat file {};
  if (slot.made.st_mode != 0 && (lstat(slot.path.data(), &file) != 0 || !SameFile(file, slot.made))) return;
  unlink(slot.path.data());
}

}  // namespace

int ApplyTerminalSettings(int fd, const termios& settings) noexcept {
  sigset_t stopOnChange;
  sigemptyset(&stopOnChange);
  sigaddset(&stopOnChange, SIGTTOU);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stopOnChange, &before);
  int result = 0;
  do {
    result = tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

EmergencyGiveBack::EmergencyGiveBack(int fd, const termios& settings) noexcept : slot_(Reserve()) {
  if (slot_ < 0) return;
  slots[slot_].fd = fd;
  slots[slot_].exclusiveOnly = false;
  slots[slot_].settings = settings;
  slots[slot_].state.store(Held, std::memory_order_release);
}

EmergencyGiveBack::EmergencyGiveBack(ExclusiveMode held) noexcept : slot_(Reserve()) {
  if (slot_ < 0) return;
  slots[slot_].fd = held.fd;
  slots[slot_].exclusiveOnly = true;
  slots[slot_].state.store(Held, std::memory_order_release);
}

EmergencyGiveBack::EmergencyGiveBack(std::string_view path) noexcept {
  if (path.size() >= PATH_MAX) return;
  slot_ = Reserve();
  if (slot_ < 0) return;
  slots[slot_].fd = -1;
  slots[slot_].made = {};
  path.copy(slots[slot_].path.data(), path.size());
  slots[slot_].path[path.size()] = '\0';
  slots[slot_].state.store(Released, std::memory_order_release);
}

EmergencyGiveBack::EmergencyGiveBack(EmergencyGiveBack&& other) noexcept : slot_(other.slot_) {
  other.slot_ = -1;
}

void EmergencyGiveBack::Hold() noexcept {
  if (slot_ >= 0) slots[slot_].state.store(Held, std::memory_order_release);
}

void EmergencyGiveBack::Release() noexcept {
  if (slot_ >= 0) slots[slot_].state.store(Released, std::memory_order_release);
}

void EmergencyGiveBack::ChangeSettings(const termios& settings) noexcept {
  if (slot_ >= 0 && slots[slot_].state.load() == Released) slots[slot_].settings = settings;
}

void EmergencyGiveBack::Identify(const struct stat& made) noexcept {
  if (slot_ < 0 || slots[slot_].state.load() != Released) return;
  slots[slot_].made = made;
}

void EmergencyGiveBack::Withdraw() noexcept {
  if (slot_ < 0) return;
  slots[slot_].state.store(Free, std::memory_order_release);
  slot_ = -1;
}

void GiveBackEverythingHeld() noexcept {
  for (const Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != Held || slot.fd < 0) continue;
    if (slot.exclusiveOnly) {
      (void)ioctl(slot.fd, TIOCNXCL);
    } else {
      (void)ApplyTerminalSettings(slot.fd, slot.settings);
    }
  }
  for (const Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == Held && slot.fd < 0) RemoveFile(slot);
  }
}

}  // namespace zorvek::linux_platform
