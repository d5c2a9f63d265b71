/*
 * Turns a ClockSync into words for the user; the estimated error is formatted only for a
 * synchronized clock and left out otherwise.
 */
#include "timeofday/ClockSyncText.h"

#include <array>
#include <cstdio>

namespace zorvek {

// At 999,600 us three figures of ms would print as "1e+03 ms"; the seconds branch gives "1 s".
// From 999.5 s on, %.0f avoids the same exponent form.
std::string ClockErrorText(std::chrono::microseconds error) {
  std::array<char, 32> text{};
  const auto us = static_cast<double>(error.count());
  // Switched where three figures of ms would round to 1000.
  if (us < 999'500.0) {
    (void)std::snprintf(text.data(), text.size(), "%.3g ms", us / 1e3);
  } else if (us < 999'500'000.0) {
    (void)std::snprintf(text.data(), text.size(), "%.3g s", us / 1e6);
  } else {
    (void)std::snprintf(text.data(), text.size(), "%.0f s", us / 1e6);
  }
  return text.data();
}

std::string_view ClockSyncWord(const ClockSync& sync) { return sync.synchronized ? "synced" : "NOT synced"; }

std::string DescribeClockSync(const ClockSync& sync) {
  if (!sync.synchronized) return "clock NOT synchronized";
  return "clock synced, est. error " + ClockErrorText(sync.estimatedError);
}

}  // namespace zorvek
