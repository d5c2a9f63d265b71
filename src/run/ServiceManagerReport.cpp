#include "run/ServiceManagerReport.h"

#include "base/VisibleText.h"
#include "run/FatalErrorTrap.h"
#include "run/ProgressText.h"

namespace zorvek {

ServiceManagerReport::ServiceManagerReport(Platform& platform)
    : platform_(platform), asked_(platform.ServiceManagerAsks()) {}

void ServiceManagerReport::Ready() { Send("READY=1"); }

void ServiceManagerReport::Progress(const LineCount& lines, std::string_view text, const ClockSync& sync) {
  if (!asked_.notifications) return;
  Send("STATUS=" + ServiceStatusText(lines, text, sync));
  if (!asked_.watchdog) return;
  // Half the interval, as the manager's documentation asks.
  const std::chrono::milliseconds now = platform_.SteadyTime();
  if (lastKeepAlive_ && now - *lastKeepAlive_ < asked_.watchdogInterval / 2) return;
  lastKeepAlive_ = now;
  Send("WATCHDOG=1");
}

// The ending's wait for the port has the watchdog's whole interval, as
// when a keep-alive followed every line.
void ServiceManagerReport::Stopping() {
  Send("STOPPING=1");
  if (asked_.watchdog) Send("WATCHDOG=1");
}

void ServiceManagerReport::Failed(const NumberedError& failure) noexcept {
  if (!asked_.notifications) return;
  try {
    Send("STATUS=" + FailureExplanation(failure));
  } catch (...) {
    // The manager's status is only extra; the console and standard error have it.
  }
}

void ServiceManagerReport::Rejected(std::string_view message) {
  if (asked_.notifications) Send("STATUS=" + VisibleText(message));
}

void ServiceManagerReport::Send(std::string_view message) {
  if (asked_.notifications) platform_.NotifyServiceManager(message);
}

}  // namespace zorvek
