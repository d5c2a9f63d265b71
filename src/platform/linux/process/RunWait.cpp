#include "platform/linux/process/RunWait.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace zorvek::linux_platform {

namespace {

// Wake this long before the boundary and spin the rest: a wake-up from the
// timer lands 100 to 250 us late on a virtual machine, the spin lands on the
// boundary. The spin costs about 0.03 % of a core.
constexpr std::int64_t WakeLeadNs = 400'000;
constexpr std::int64_t SpinLimitNs = 600'000;
// The mid-second moment lies this far into the second, plus up to
// MidSecondSpreadNs taken from the process id, so that many instances on one
// host do not all wake their manager at once.
constexpr std::int64_t MidSecondStartNs = 250'000'000;
constexpr std::int64_t MidSecondSpreadNs = 500'000'000;
constexpr std::int64_t NsPerSecond = 1'000'000'000;
// Nothing but the line in the last part of a second.
constexpr std::int64_t QuietBeforeSecondNs = 100'000'000;
// A wake later than this past its second was no wake but a clock set
// forward (or a process stopped from outside): that second is over.
constexpr std::int64_t LateWakeLimitNs = 500'000'000;

std::int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * NsPerSecond + t.tv_nsec;
}

timespec FromNanoseconds(std::int64_t ns) {
  return {static_cast<time_t>(ns / NsPerSecond), static_cast<long>(ns % NsPerSecond)};
}

// Bounded on the monotonic clock, so a clock step cannot make it run on.
void SpinUntil(std::int64_t boundary) {
  const std::int64_t start = Now(CLOCK_MONOTONIC);
  while (Now(CLOCK_REALTIME) < boundary && Now(CLOCK_MONOTONIC) - start < SpinLimitNs) {
  }
}

}  // namespace

WaitStep DecideWait(const WaitMoment& moment) {
  const std::int64_t now = moment.now;
  std::int64_t second = moment.announced;
  if (second != 0 && (now < second - NsPerSecond || now >= second + LateWakeLimitNs)) second = 0;
  if (second == 0) second = (now / NsPerSecond + 1) * NsPerSecond;
  if (now >= second - WakeLeadNs) return {RunEvent::NextSecond, second, 0};
  if (moment.input) return {RunEvent::Input, 0, second};
  // Past this second's moment it goes at once, unless the next line is
  // close: then it waits for the next second's moment.
  const std::int64_t midAt = second - NsPerSecond + moment.midSecondNs;
  if (moment.midSecond && now < second - QuietBeforeSecondNs) {
    if (now >= midAt) return {RunEvent::MidSecond, 0, second};
    return {std::nullopt, midAt, second};
  }
  return {std::nullopt, second - WakeLeadNs, second};
}

RunWait::RunWait(RunSignals& signals, std::function<void(JobTurn)> onJobTurn)
    : signals_(signals),
      onJobTurn_(std::move(onJobTurn)),
      timer_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
      midSecondNs_(MidSecondStartNs + (static_cast<std::int64_t>(::getpid()) * 7'919'000 % MidSecondSpreadNs)) {
  // The default slack of 50 us would be added to every wake-up.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

RunWait::~RunWait() {
  if (timer_ >= 0) ::close(timer_);
}

// Signals are read only when the wait's ppoll sees one, so that a line
// costs no look of its own; a stop request read before wins at once.
RunEvent RunWait::Next(int inputFd, bool midSecond) {
  for (bool input = false; !stopped_;) {
    const WaitStep step = DecideWait({Now(CLOCK_REALTIME), announced_, midSecond, midSecondNs_, input});
    announced_ = step.announced;
    if (!step.event) {
      input = SleepUntil(step.until, inputFd);
      continue;
    }
    if (step.event == RunEvent::NextSecond) SpinUntil(step.until);
    // Far from the lines, where a zone file that answers slowly takes no
    // time from one.
    if (step.event == RunEvent::MidSecond) zone_.LoadIfChanged();
    return *step.event;
  }
  return RunEvent::StopRequest;
}

// The timer is never read: whether it expired or the clock was set, the
// decision goes by the clock, and arming it again clears it.
bool RunWait::SleepUntil(std::int64_t wake, int inputFd) {
  pollfd watched[3] = {{signals_.Descriptor(), POLLIN, 0}, {timer_, POLLIN, 0}, {inputFd, POLLIN, 0}};
  const itimerspec arm{{0, 0}, FromNanoseconds(wake)};
  const bool armed =
      timer_ >= 0 && timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &arm, nullptr) == 0;
  // Without a timer, sleep relative to now; the spin still finds the boundary.
  timespec left{};
  if (!armed) {
    watched[1].fd = -1;
    left = FromNanoseconds(std::max<std::int64_t>(wake - Now(CLOCK_REALTIME), 0));
  }
  const int ready = ::ppoll(watched, 3, armed ? nullptr : &left, nullptr);
  if (ready < 0 || watched[0].revents != 0) {
    (void)StopRequested();
    return false;
  }
  return ready > 0 && watched[1].revents == 0 && watched[2].revents != 0;
}

WaitEnd RunWait::For(int fd, short events, Deadline deadline) { return Until(fd, events, deadline, true); }

void RunWait::Sleep(Deadline deadline) { (void)Until(-1, 0, deadline, false); }

WaitEnd RunWait::Until(int fd, short events, Deadline deadline, bool stopEnds) {
  for (;;) {
    if (stopEnds && stopped_) return WaitEnd::StopRequest;
    const Deadline now = std::chrono::steady_clock::now();
    if (now >= deadline) return WaitEnd::Deadline;
    const timespec left = FromNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count());
    pollfd watched[2] = {{signals_.Descriptor(), POLLIN, 0}, {fd, events, 0}};
    const int ready = ::ppoll(watched, 2, deadline == NoDeadline ? nullptr : &left, nullptr);
    if (ready < 0 || watched[0].revents != 0) {
      (void)StopRequested();
    } else if (ready > 0) {
      return WaitEnd::Ready;
    }
  }
}

bool RunWait::StopJob(int signal) {
  if (onJobTurn_) onJobTurn_(JobTurn::Stopping);
  const bool stopped = RunSignals::StopBy(signal);
  if (onJobTurn_) onJobTurn_(JobTurn::Continued);
  return stopped;
}

bool RunWait::StopRequested() {
  while (const std::optional<RunSignals::Asked> asked = signals_.Take()) {
    if (*asked == RunSignals::Asked::Stop) stopped_ = true;
    if (*asked == RunSignals::Asked::JobStop) (void)StopJob(signals_.LastStop());
    if (*asked == RunSignals::Asked::Continue && onJobTurn_) onJobTurn_(JobTurn::Continued);
  }
  return stopped_;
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
