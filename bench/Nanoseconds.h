// CLOCK_REALTIME as whole nanoseconds, the one scale the benchmark measures in.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cerrno>

#include <cstdint>

namespace zorvek::bench {

// Times since 1970 in this unit fit a signed 64-bit integer until the year 2262.
constexpr std::int64_t NsPerSecond = 1'000'000'000;

inline std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * NsPerSecond + t.tv_nsec;
}

// For zero or more only: a negative remainder is no valid tv_nsec. 1'500'000'000 gives 1 s and
// 500'000'000 ns.
inline timespec Timespec(std::int64_t ns) {
  return {static_cast<time_t>(ns / NsPerSecond), static_cast<long>(ns % NsPerSecond)};
}

inline std::int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

inline void SleepUntilNs(std::int64_t when) {
  const timespec t = Timespec(when);
  // The deadline is absolute, so starting again after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// User and system time together.
inline std::int64_t CpuNs(const rusage& usage) {
  const auto ns = [](const timeval& t) {
    return static_cast<std::int64_t>(t.tv_sec) * NsPerSecond + t.tv_usec * 1000;
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

}  // namespace zorvek::bench
