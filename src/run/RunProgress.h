// What the run tells of itself besides its lines, in the same words
// wherever it is read: a status line on standard error when that is a
// terminal, and the service manager's notices when it asked for them.
//   LineCount            the one count of lines sent against the one limit
//   ComposeStatus        the status line's text for a terminal's width
//   ServiceManagerReport what the manager hears, from READY=1 to a failure
//   RunProgress          what hears of each line sent, for as long as the
//                        send loop runs
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/NumberedError.h"
#include "base/RunSettings.h"
#include "platform/Platform.h"

namespace zorvek {

// How many lines a run sends, which the loop ends on and the status line,
// the service manager and the closing notes tell.
struct LineCount {
  // None: no limit (a count of -1).
  std::optional<std::int32_t> limit;
  std::int64_t sent = 0;

  bool Reached() const { return limit && sent >= *limit; }
};

inline LineCount LineCountFor(const RunSettings& settings) {
  if (settings.IterationCount > 0) return {settings.IterationCount};
  return {};
}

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

// What the service manager hears of a run, when it asked to (a service of
// Type=notify): READY=1 once the port is open and set, the run's status
// once lines have gone, the watchdog's keep-alive about every half of its
// interval while lines go, STOPPING=1 and a last keep-alive at a stop request, and why a run
// failed or its command line was rejected. Nothing at all when it did not ask.
class ServiceManagerReport {
 public:
  explicit ServiceManagerReport(Platform& platform);

  bool Listening() const { return asked_.notifications; }
  void Ready();
  // After lines went to the port, away from the lines' moments; `lines`
  // counts them and `text` is the last. The keep-alive goes with it when
  // half the watchdog's interval has passed since the last.
  void Progress(const LineCount& lines, std::string_view text, const ClockSync& sync);
  void Stopping();
  // The explanation that standard error gets, so that the manager's status
  // shows why a start failed.
  void Failed(const NumberedError& failure) noexcept;
  // The rejection's message, so that a start with a wrong command line
  // shows what was wrong with it.
  void Rejected(std::string_view message);

 private:
  void Send(std::string_view message);

  Platform& platform_;
  ServiceManagerRequests asked_;
  std::optional<std::chrono::milliseconds> lastKeepAlive_;
};

// Hears of the lines once they have gone to the port: the count at once;
// the status line and the service manager, in the same words, at the
// loop's next moment away from the lines. The status line is shown from
// the first line sent until the loop ends or this goes out of scope, which
// erases it, so that whatever is written next, a note or the trap's
// console line, stands alone on a terminal shared with standard error.
class RunProgress {
 public:
  RunProgress(Platform& platform, const RunSettings& settings, std::string device,
              ServiceManagerReport& report);
  ~RunProgress() { EraseStatus(); }
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  void LineSent(std::string_view text);
  // Lines went since the status line and the manager last heard.
  bool HasNews() const { return news_; }
  // Called away from the lines' moments, never before a line: the
  // composing and the writes cost the calculator nothing.
  void TellNews();
  // The manager's status holds the last line; the status line goes.
  void LinesEnded();
  // A warning in the middle of the run stands on a line of its own: the
  // status line goes first and comes back when it is next shown.
  void Warn(std::string_view warning);
  bool LimitReached() const { return lines_.Reached(); }
  const LineCount& Lines() const { return lines_; }

 private:
  void EraseStatus() noexcept;

  Platform& platform_;
  ServiceManagerReport& report_;
  const StatusFacts facts_;
  LineCount lines_;
  const bool statusEnabled_;  // standard error is a terminal
  bool statusShown_ = false;
  std::string lastText_;
  bool news_ = false;
};

}  // namespace zorvek
