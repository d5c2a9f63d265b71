// What hears of each line once it has gone to the port: the count, then
// the status line and the service manager, in the same words.
#pragma once

#include <string_view>

#include "run/LineCount.h"
#include "run/ServiceManagerReport.h"
#include "run/StatusLine.h"

namespace zorvek {

class RunProgress {
 public:
  RunProgress(LineCount& lines, StatusLine& status, ServiceManagerReport& report)
      : lines_(lines), status_(status), report_(report) {}

  void LineSent(std::string_view text) {
    ++lines_.sent;
    status_.LineSent(lines_, text);
    report_.LineSent(lines_, text);
  }
  // A warning in the middle of the run, on a line of its own.
  void Warn(std::string_view warning) { status_.Warn(warning); }
  bool LimitReached() const { return lines_.Reached(); }

 private:
  LineCount& lines_;
  StatusLine& status_;
  ServiceManagerReport& report_;
};

}  // namespace zorvek
