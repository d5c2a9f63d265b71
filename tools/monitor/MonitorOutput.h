// What the monitor shows, and how it goes out.
#pragma once

#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "CheckedLine.h"
#include "LineSummary.h"
#include "platform/linux/process/RunWait.h"
#include "platform/linux/terminal/StandardStreams.h"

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

// What a port's lines print as they arrive: each as FormatLine has it,
// except that a flood of empty lines (bare CRs) would print a line for each
// byte. The first of a run of them shows; the rest are counted, and the
// count shows once in each second they arrive in and when the run ends.
class LineShow {
 public:
  explicit LineShow(std::string label);
  // What to print for this line: the line, a count, or nothing.
  std::string Next(const CheckedLine& line);
  // The count not yet shown, when no more lines come.
  std::string Flush();

 private:
  std::string CountText() const;

  std::string label_;
  bool inEmptyRun_ = false;
  time_t countShownIn_ = 0;   // the second of the last empty line shown or count
  std::size_t unshown_ = 0;   // empty lines counted since
  timespec lastUnshown_{};
};

// "1 line", "2 lines".
std::string LineCount(std::size_t lines);

// Out at once, so each line shows as it arrives even through a pipe. A
// failed write is not worth ending a run for: the listening goes on.
void Print(std::string_view text);
void PrintError(std::string_view text);

// While it lives, Print and PrintError wait in `wait` when their stream
// takes nothing (a full pipe, a pager left paused), so that a stop request
// is heard and ends the monitor; once one has come, what a stream does not
// take at once is dropped.
class WritesWaitIn {
 public:
  explicit WritesWaitIn(linux_platform::RunWait& wait);
  ~WritesWaitIn();
  WritesWaitIn(const WritesWaitIn&) = delete;
  WritesWaitIn& operator=(const WritesWaitIn&) = delete;

  void Write(bool error, std::string_view text);

 private:
  linux_platform::RunWait& wait_;
  linux_platform::NoWaitWriter output_;
  linux_platform::NoWaitWriter errors_;
};

}  // namespace zorvek::monitor
