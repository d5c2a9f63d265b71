#include "platform/linux/process/RunWait.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace zorvek::linux_platform {

namespace {

// Wake this long before the boundary and spin the rest: a wake-up from the
// timer lands 100 to 250 us late on a virtual machine, the spin lands on the
// boundary. The spin costs about 0.03 % of a core.
constexpr long WakeLeadNs = 400'000;
constexpr long SpinLimitNs = 600'000;
// The mid-second moment lies this far into the second, plus up to
// MidSecondSpreadNs taken from the process id, so that many instances on one
// host do not all wake their manager at once.
constexpr std::int64_t MidSecondStartNs = 250'000'000;
constexpr std::int64_t MidSecondSpreadNs = 500'000'000;
constexpr std::int64_t NsPerSecond = 1'000'000'000;
// Nothing but the line in the last part of a second.
constexpr std::int64_t QuietBeforeSecondNs = 100'000'000;

timespec Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t;
}

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec FromNanoseconds(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Bounded on the monotonic clock, so a clock step cannot make it run on.
void SpinUntil(std::int64_t boundary) {
  const std::int64_t start = Nanoseconds(Now(CLOCK_MONOTONIC));
  while (Nanoseconds(Now(CLOCK_REALTIME)) < boundary &&
         Nanoseconds(Now(CLOCK_MONOTONIC)) - start < SpinLimitNs) {
  }
}

}  // namespace

RunWait::RunWait()
    : timer_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
      midSecondNs_(MidSecondStartNs + (static_cast<std::int64_t>(::getpid()) * 7'919'000 % MidSecondSpreadNs)) {
  // The default slack of 50 us would be added to every wake-up.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

RunWait::~RunWait() {
  if (timer_ >= 0) ::close(timer_);
}

RunEvent RunWait::Next(RunSignals& signals, int inputFd, bool midSecond) {
  for (;;) {
    if (signals.StopRequested()) return RunEvent::StopRequest;
    if (const std::optional<RunEvent> signalled = signals.Take()) return *signalled;
    const timespec now = Now(CLOCK_REALTIME);
    // The second announced comes next, however late this call is: a delay
    // past its start must not make the wait pass over it.
    if (const std::int64_t announced = std::exchange(announced_, 0);
        announced != 0 && Nanoseconds(now) >= announced - WakeLeadNs) {
      SpinUntil(announced);
      return RunEvent::NextSecond;
    }
    const std::int64_t boundary = (static_cast<std::int64_t>(now.tv_sec) + 1) * NsPerSecond;
    const std::int64_t wakeAt = boundary - WakeLeadNs;
    // Past this second's moment it goes at once, unless the next line is
    // close: then it waits for the next second's moment.
    const std::int64_t midAt = boundary - NsPerSecond + midSecondNs_;
    const bool toMid = midSecond && Nanoseconds(now) < boundary - QuietBeforeSecondNs;
    if (toMid && Nanoseconds(now) >= midAt) return RunEvent::MidSecond;
    if (Nanoseconds(now) < wakeAt) {
      switch (SleepUntil(FromNanoseconds(toMid ? midAt : wakeAt), signals.Descriptor(), inputFd)) {
        case Woken::AtWakeTime:
          if (toMid) return RunEvent::MidSecond;
          zone_.LoadIfChanged();
          announced_ = boundary;
          return RunEvent::SecondAhead;
        case Woken::BySignal:
          continue;
        case Woken::ByInput:
          return RunEvent::Input;
        case Woken::ByClockSet:
          // The clock may have gone anywhere: the send loop looks at once.
          return RunEvent::NextSecond;
      }
    }
    // The zone is looked at before the spin, so that the reading after it
    // costs no system call of its own.
    zone_.LoadIfChanged();
    SpinUntil(boundary);
    return RunEvent::NextSecond;
  }
}

RunWait::Woken RunWait::SleepUntil(const timespec& wake, int signalFd, int inputFd) {
  pollfd watched[WatchedCount] = {};
  watched[Signals] = {signalFd, POLLIN, 0};
  watched[SecondTimer] = {timer_, POLLIN, 0};
  watched[Input] = {inputFd, POLLIN, 0};
  const itimerspec arm{{0, 0}, wake};
  const bool armed =
      timer_ >= 0 && timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &arm, nullptr) == 0;
  // Without a timer, sleep relative to now; the spin still finds the boundary.
  timespec left{};
  if (!armed) {
    watched[SecondTimer].fd = -1;
    left = FromNanoseconds(Nanoseconds(wake) - Nanoseconds(Now(CLOCK_REALTIME)));
  }
  const int ready = ::ppoll(watched, WatchedCount, armed ? nullptr : &left, nullptr);
  if (ready == 0) return Woken::AtWakeTime;
  if (ready < 0 || watched[Signals].revents != 0) return Woken::BySignal;
  if (watched[SecondTimer].revents != 0) {
    std::uint64_t expirations = 0;
    const bool set = ::read(timer_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    return set ? Woken::ByClockSet : Woken::AtWakeTime;
  }
  return Woken::ByInput;
}

namespace {

// Where the C library looks when TZ is unset.
constexpr const char* ZoneFile = "/etc/localtime";

struct stat Look() noexcept {
  struct stat file {};
  if (stat(ZoneFile, &file) != 0) return {};
  return file;
}

// A mode of 0 stands for no file.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_mode == b.st_mode && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

MachineTimeZone::MachineTimeZone() : followed_(std::getenv("TZ") == nullptr) {
  if (followed_) seen_ = Look();
}

void MachineTimeZone::LoadIfChanged() noexcept {
  if (!followed_) return;
  const struct stat now = Look();
  if (SameFile(now, seen_)) return;
  seen_ = now;
  // Anything but a file, or no file, could hold the load for ever (a FIFO)
  // while the port is held; the zone loaded before stays.
  if (now.st_mode != 0 && !S_ISREG(now.st_mode)) return;
  tzset();
}

}  // namespace zorvek::linux_platform
