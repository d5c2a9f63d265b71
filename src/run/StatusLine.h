// One line on standard error, rewritten in place after each line has gone
// to the port, when standard error is a terminal; never written otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

// What stays the same for the whole run.
struct StatusFacts {
  std::string port;    // "COM1"
  std::string device;  // what the port stands for
  std::string speedText;  // "9600", in bit/s
  std::int32_t iterationCount = 1;  // -1: no limit
};

// The text of the line, made to fit `columns` (0: not known, 80 assumed)
// without wrapping. At 80 columns it keeps the port and its device, the
// count, the last text and the clock's state; narrower, it gives up the
// least useful parts first, down to the port and the count.
std::string ComposeStatus(const StatusFacts& facts, std::int32_t sent, std::string_view lastText,
                          const ClockSync& sync, int columns);

class StatusLine {
 public:
  explicit StatusLine(Platform& platform);
  ~StatusLine() { Erase(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  void Begin(StatusFacts facts);
  // Called after the line was handed to the port, never before: the
  // composing and the write cost the calculator nothing.
  void LineSent(std::string_view text);
  // Before any console output and when the run ends; nothing when not shown.
  void Erase() noexcept;

 private:
  Platform& platform_;
  bool enabled_;
  bool shown_ = false;
  StatusFacts facts_;
  std::int32_t sent_ = 0;
};

}  // namespace zorvek
