#pragma once

#include <time.h>

#include <cstddef>
#include <string>

namespace zorvek::vcalc {

// The most characters a line body has: a blank and 23.5959.
inline constexpr std::size_t LongestTimeText = 8;

// The line body the tool must send for the whole second H:M:S: the decimal
// value (H*10000 + M*100 + S)/10000 in its 7- or 8-character form.
std::string ExpectedTimeText(int hours, int minutes, int seconds);

// Local time as the machine's zone gives it now: TZ, or with TZ unset
// /etc/localtime looked at again, so that a zone changed mid-run counts,
// rewritten in place too.
tm MachineLocalTime(time_t at);

// The same for the local whole second in which `arrival` falls.
std::string ExpectedTimeTextAt(const timespec& arrival);

}  // namespace zorvek::vcalc
