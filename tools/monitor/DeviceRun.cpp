#include "DeviceRun.h"

#include <cstdio>

#include "DeviceListener.h"
#include "LineSummary.h"
#include "MonitorOutput.h"
#include "SerialDevice.h"
#include "StopSignals.h"

namespace zorvek::monitor {
namespace {

void Show(const vcalc::ReceivedLine& line, LineSummary& summary) {
  const CheckedLine checked = CheckLine(line);
  summary.Add(checked);
  std::fputs(FormatLine({}, checked).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int ListenOnRealPort(const MonitorOptions& options) {
  const StopSignals stops;
  LineSummary summary;
  LineAssembler assembler;
  ListenEnd end{};
  {
    const SerialDevice device(options.device, options.baud);
    std::printf("listening on %s at %d bit/s; Ctrl+C ends\n", options.device.c_str(), options.baud);
    std::fflush(stdout);
    end = ListenOnDevice(device.Fd(), options.lines, assembler,
                         [&summary](const vcalc::ReceivedLine& line) { Show(line, summary); });
  }  // the port's settings are back before the summary is read
  if (assembler.Waiting()) Show(assembler.Open(), summary);
  std::fputs(FormatSummary({}, summary).c_str(), stdout);
  if (end != ListenEnd::DeviceLost) return 0;
  std::fprintf(stderr, "zorvek-monitor: %s went away (unplugged?)\n", options.device.c_str());
  return 1;
}

}  // namespace zorvek::monitor
