#include "platform/linux/LinuxClock.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace zorvek::linux_platform {
namespace {

// Wake this long before the boundary and spin the rest: a wake-up from the
// timer lands 100 to 250 us late on a virtual machine, the spin lands on the
// boundary. The spin costs about 0.03 % of a core.
constexpr long WakeLeadNs = 400'000;
constexpr long SpinLimitNs = 600'000;
timespec Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t;
}

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Bounded on the monotonic clock, so a clock step cannot make it run on.
void SpinUntil(std::int64_t boundary) {
  const std::int64_t start = Nanoseconds(Now(CLOCK_MONOTONIC));
  while (Nanoseconds(Now(CLOCK_REALTIME)) < boundary &&
         Nanoseconds(Now(CLOCK_MONOTONIC)) - start < SpinLimitNs) {
  }
}

}  // namespace

ClockReading ReadLocalClock() {
  const timespec now = Now(CLOCK_REALTIME);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

SecondWaiter::SecondWaiter() : timer_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)) {
  // The default slack of 50 us would be added to every wake-up.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

SecondWaiter::~SecondWaiter() {
  if (timer_ >= 0) ::close(timer_);
}

void SecondWaiter::Wait(int keyDescriptor, const sigset_t* waitMask) {
  const timespec now = Now(CLOCK_REALTIME);
  const timespec boundary{now.tv_sec + 1, 0};
  const std::int64_t wakeAt = Nanoseconds(boundary) - WakeLeadNs;
  if (Nanoseconds(now) < wakeAt) {
    const timespec wake{static_cast<time_t>(wakeAt / 1'000'000'000),
                        static_cast<long>(wakeAt % 1'000'000'000)};
    if (!SleepUntil(wake, keyDescriptor, waitMask)) return;
  }
  zone_.LoadIfChanged();
  SpinUntil(Nanoseconds(boundary));
}

// True when the wake time was reached; false for a key, a signal or a clock step.
bool SecondWaiter::SleepUntil(const timespec& wake, int keyDescriptor, const sigset_t* waitMask) {
  pollfd fds[2] = {{timer_, POLLIN, 0}, {keyDescriptor, POLLIN, 0}};
  const nfds_t count = keyDescriptor >= 0 ? 2 : 1;
  if (timer_ < 0) {
    // Without a timer, sleep relative to now; the spin still finds the boundary.
    const std::int64_t left = Nanoseconds(wake) - Nanoseconds(Now(CLOCK_REALTIME));
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                           static_cast<long>(left % 1'000'000'000)};
    return ppoll(&fds[1], count - 1, &timeout, waitMask) == 0;
  }
  const itimerspec arm{{0, 0}, wake};
  if (timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &arm, nullptr) != 0) {
    return true;
  }
  if (ppoll(fds, count, nullptr, waitMask) <= 0) return false;  // a signal
  if (count == 2 && fds[1].revents != 0) return false;
  std::uint64_t expirations = 0;
  if (::read(timer_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) return false;
  return true;
}

}  // namespace zorvek::linux_platform
