// How good the clock is, in words: the calculator gets this machine's time,
// so the run and the monitor both tell the user, and tell it alike.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

// Three significant figures, in ms below a second and in s from there:
// "0.016 ms", "12.3 ms", "16 s".
std::string ClockErrorText(std::chrono::microseconds error);

// "synced" or "NOT synced": the clock's state where room is short.
std::string_view ClockSyncWord(const ClockSync& sync);

// "clock synced, est. error 0.4 ms" or "clock NOT synchronized".
std::string DescribeClockSync(const ClockSync& sync);

}  // namespace zorvek
