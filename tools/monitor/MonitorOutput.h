// What the monitor shows, and how it goes out.
#pragma once

#include <time.h>

#include <string>
#include <string_view>

#include "CheckedLine.h"
#include "LineSummary.h"

namespace zorvek::monitor {

using vcalc::CheckedLine;
using vcalc::CheckLine;
using vcalc::LineSummary;
using vcalc::OffsetSpread;
using vcalc::Verdict;

// HH:MM:SS.uuuuuu in local time.
std::string LocalTimeText(const timespec& at);

// One line as shown; `label` (e.g. "COM1") leads it when not empty.
std::string FormatLine(std::string_view label, const CheckedLine& line);

std::string FormatSummary(std::string_view label, const LineSummary& summary);

// "1 line", "2 lines".
std::string LineCount(std::size_t lines);

// Out at once, so each line shows as it arrives even through a pipe. A
// failed write is not worth ending a run for: the listening goes on.
void Print(std::string_view text);
void PrintError(std::string_view text);

}  // namespace zorvek::monitor
