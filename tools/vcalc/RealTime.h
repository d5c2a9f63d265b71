/*
 * Reads and compares wall-clock stamps and adds millisecond spans to them.
 */
#pragma once

#include <time.h>

#include <chrono>

namespace zorvek::vcalc {

inline timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

inline bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

inline timespec After(const timespec& start, std::chrono::milliseconds span) {
  // For a span that is not negative at most one second carries: .900 s plus 1200 ms makes
  // 1100000000 ns, so two seconds more and .100 s.
  const long long nanoseconds = start.tv_nsec + (span.count() % 1000) * 1000000LL;
  timespec end = start;
  end.tv_sec += static_cast<time_t>(span.count() / 1000 + nanoseconds / 1000000000LL);
  end.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
  return end;
}

}  // namespace zorvek::vcalc
