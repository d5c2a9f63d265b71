// What the service manager hears of a run, when it asked to (a service of
// Type=notify): READY=1 once the port is open and set, the run's status and
// the watchdog's keep-alive after each line, STOPPING=1 at a stop request,
// and why a run failed or its command line was rejected. Nothing at all when it did not ask.
#pragma once

#include <string>
#include <string_view>

#include "base/NumberedError.h"
#include "platform/Platform.h"
#include "run/LineCount.h"

namespace zorvek {

class ServiceManagerReport {
 public:
  explicit ServiceManagerReport(Platform& platform);

  void Ready();
  // After the line went to the port; `lines` counts it.
  void LineSent(const LineCount& lines, std::string_view text);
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
};

}  // namespace zorvek
