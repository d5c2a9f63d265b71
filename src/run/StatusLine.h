// One line on standard error, rewritten in place once lines have gone to
// the port, when standard error is a terminal; never written otherwise.
#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "run/LineCount.h"

namespace zorvek {

// What stays the same for the whole run.
struct StatusFacts {
  std::string port;    // "COM1"
  std::string device;  // what the port stands for
  std::string speedText;  // "9600", in bit/s
};

// The text of the line, made to fit `columns` (0: not known, 80 assumed)
// without wrapping, in the layout for that width: from 120 columns all of
// it; from 80 the port, its device and speed, the count, the last text and
// the clock's state; from 60 the same without the speed; from 40 the port,
// the count, the last text and the clock's state in short; narrower, the
// port and the count. The device takes the room the rest leaves, by its
// end if need be.
std::string ComposeStatus(const StatusFacts& facts, const LineCount& lines, std::string_view lastText,
                          const ClockSync& sync, int columns);

// Shown from the first line sent to the end of its scope, which erases it
// (nothing when it was never shown): kept as long as the send loop, so it
// is gone before anything else is written.
class StatusLine {
 public:
  StatusLine(Platform& platform, StatusFacts facts);
  ~StatusLine() { Erase(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool Enabled() const { return enabled_; }
  // Called away from the lines' moments, never before a line: the
  // composing and the write cost the calculator nothing.
  void Show(const LineCount& lines, std::string_view text, const ClockSync& sync);
  // A warning in the middle of the run stands on a line of its own: the
  // status line goes first and comes back when it is next shown.
  void Warn(std::string_view warning);

 private:
  void Erase() noexcept;

  Platform& platform_;
  bool enabled_;
  bool shown_ = false;
  StatusFacts facts_;
};

}  // namespace zorvek
