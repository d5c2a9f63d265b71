// CLOCK_REALTIME as whole nanoseconds, the one scale the benchmark measures in.
#pragma once

#include <time.h>

#include <cstdint>

namespace zorvek::bench {

constexpr std::int64_t NsPerSecond = 1'000'000'000;

inline std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * NsPerSecond + t.tv_nsec;
}

inline timespec Timespec(std::int64_t ns) {
  return {static_cast<time_t>(ns / NsPerSecond), static_cast<long>(ns % NsPerSecond)};
}

inline std::int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

}  // namespace zorvek::bench
