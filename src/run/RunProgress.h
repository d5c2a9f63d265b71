// What hears of the lines once they have gone to the port: the count at
// once; the status line and the service manager, in the same words, at the
// loop's next moment away from the lines.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/Platform.h"
#include "run/LineCount.h"
#include "run/ServiceManagerReport.h"
#include "run/StatusLine.h"

namespace zorvek {

class RunProgress {
 public:
  RunProgress(Platform& platform, LineCount& lines, StatusLine& status, ServiceManagerReport& report)
      : platform_(platform), lines_(lines), status_(status), report_(report) {}

  void LineSent(std::string_view text) {
    ++lines_.sent;
    lastText_ = text;
    news_ = status_.Enabled() || report_.Listening();
  }
  void TellNews() {
    if (!news_) return;
    news_ = false;
    const ClockSync sync = platform_.ReadClockSync();
    status_.Show(lines_, lastText_, sync);
    report_.Progress(lines_, lastText_, sync);
  }
  // The manager's status holds the last line; the status line goes with
  // the loop.
  void LinesEnded() {
    if (!std::exchange(news_, false)) return;
    report_.Progress(lines_, lastText_, platform_.ReadClockSync());
  }
  // A warning in the middle of the run, on a line of its own.
  void Warn(std::string_view warning) { status_.Warn(warning); }
  bool LimitReached() const { return lines_.Reached(); }

 private:
  Platform& platform_;
  LineCount& lines_;
  StatusLine& status_;
  ServiceManagerReport& report_;
  std::string lastText_;
  bool news_ = false;
};

}  // namespace zorvek
