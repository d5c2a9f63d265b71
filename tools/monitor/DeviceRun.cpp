#include "DeviceRun.h"

#include <string>

#include "DeviceListener.h"
#include "LineSummary.h"
#include "MonitorOutput.h"
#include "Print.h"
#include "SerialDevice.h"
#include "StopSignals.h"
#include "VisibleText.h"
#include "platform/linux/KernelClockSync.h"
#include "timeofday/ClockSyncText.h"

namespace zorvek::monitor {
namespace {

void Show(const vcalc::ReceivedLine& line, LineSummary& summary) {
  const CheckedLine checked = CheckLine(line);
  summary.Add(checked);
  Print(FormatLine({}, checked));
}

}  // namespace

int ListenOnRealPort(const MonitorOptions& options) {
  const StopSignals stops;
  LineSummary summary;
  vcalc::LineCutter cutter;
  ListenEnd end{};
  const std::string shownDevice = vcalc::VisibleText(options.device);
  {
    const SerialDevice device(options.device, options.speed);
    Print("listening on " + shownDevice + " at " + std::to_string(options.speed) + " bit/s; Ctrl+C ends\n");
    end = ListenOnDevice(device.Fd(), options.lines, cutter,
                         [&summary](const vcalc::ReceivedLine& line) { Show(line, summary); });
  }  // the port's settings are back before the summary is read
  if (cutter.Waiting()) Show(cutter.Open(), summary);
  Print(FormatSummary({}, summary));
  Print(DescribeClockSync(linux_platform::ReadKernelClockSync()) + "\n");
  if (end != ListenEnd::DeviceLost) return 0;
  PrintError("zorvek-monitor: " + shownDevice + " went away (unplugged?)\n");
  return 1;
}

}  // namespace zorvek::monitor
