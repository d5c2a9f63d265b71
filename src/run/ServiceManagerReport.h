// What the service manager hears of a run, when it asked to (a service of
// Type=notify): READY=1 once the port is open and set, the run's status
// once lines have gone, the watchdog's keep-alive about every half of its
// interval while lines go, STOPPING=1 and a last keep-alive at a stop request, and why a run
// failed or its command line was rejected. Nothing at all when it did not ask.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/NumberedError.h"
#include "platform/Platform.h"
#include "run/LineCount.h"

namespace zorvek {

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

}  // namespace zorvek
