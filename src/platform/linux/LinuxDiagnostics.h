#pragma once

#include <string_view>

#include "platform/linux/JobControl.h"
#include "platform/linux/NoWaitWriter.h"

namespace zorvek::linux_platform {

// Standard error. A write that would block is dropped: a stuck terminal or
// a full pipe must never hold back a line to the calculator.
class LinuxDiagnostics {
 public:
  explicit LinuxDiagnostics(JobControl& job);
  bool IsTerminal() const { return terminal_; }
  // Asked each time, so that a resized window is followed; 0 when not known.
  int Columns() const noexcept;
  void Write(std::string_view bytes) noexcept;

 private:
  bool terminal_;
  JobControl& job_;
  NoWaitWriter writer_{2};
};

}  // namespace zorvek::linux_platform
