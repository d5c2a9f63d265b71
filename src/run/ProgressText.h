// How far a run has come, in the words that the status line on a terminal
// and the service manager's status both use, so that the two read alike.
#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "run/LineCount.h"

namespace zorvek {

// "3 of 10 sent", or "3/10 sent" where room is short; "3 sent" with no
// limit.
std::string SentCountText(const LineCount& lines, bool inWords);

// A time text as shown beside its word "last": without its leading blanks.
std::string_view ShownTimeText(std::string_view timeText);
inline constexpr std::string_view LastWord = "last ";
// Stands before the clock's state: "clock synced".
inline constexpr std::string_view ClockWord = "clock ";

// The service manager's status after a line, one line of plain text:
// "3 of 10 sent, last 13.4512, clock synced".
std::string ServiceStatusText(const LineCount& lines, std::string_view lastText, const ClockSync& sync);

}  // namespace zorvek
