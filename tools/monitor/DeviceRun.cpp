#include "DeviceRun.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "LineCutter.h"
#include "LineSummary.h"
#include "ListeningPort.h"
#include "MonitorOutput.h"
#include "base/VisibleText.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/process/RunWait.h"
#include "platform/linux/process/Signals.h"
#include "timeofday/ClockSyncText.h"

namespace zorvek::monitor {
namespace {

enum class ListenEnd { LinesDone, Stopped, DeviceLost };

// Reads the port until `lines` lines have ended (none: no limit), a stop
// signal, or the device goes away; `onLine` hears of each ended line.
// `cutter` keeps a line cut short by the end.
ListenEnd ListenOnDevice(int fd, std::optional<std::size_t> lines, vcalc::LineCutter& cutter,
                         linux_platform::RunWait& wait,
                         const std::function<void(const vcalc::ReceivedLine&)>& onLine) {
  std::size_t seen = 0;
  char chunk[256];
  while (!lines || seen < *lines) {
    // What has arrived by the time a stop comes is still read, to its end;
    // a device gone wakes the wait, and its read says so.
    const bool stopping =
        wait.StopRequested() || wait.For(fd, POLLIN, linux_platform::RunWait::NoDeadline) == WaitEnd::StopRequest;
    // Stamped before the read, so that the read's own time is not counted.
    timespec arrival{};
    clock_gettime(CLOCK_REALTIME, &arrival);
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      for (const vcalc::ReceivedLine& line : cutter.Take({chunk, static_cast<std::size_t>(got)}, arrival)) {
        if (lines && seen == *lines) break;
        onLine(line);
        ++seen;
      }
      continue;
    }
    if (stopping) return ListenEnd::Stopped;
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return ListenEnd::DeviceLost;
  }
  return ListenEnd::LinesDone;
}

void Show(const vcalc::ReceivedLine& line, LineSummary& summary, LineShow& shown) {
  const CheckedLine checked = CheckLine(line);
  summary.Add(checked);
  Print(shown.Next(checked));
}

}  // namespace

int ListenOnRealPort(const MonitorOptions& options) {
  linux_platform::RunSignals signals(linux_platform::ClosedPipe::RequestsAStop);
  linux_platform::RunWait wait(signals);
  const WritesWaitIn writes(wait);
  LineSummary summary;
  LineShow shown({});
  vcalc::LineCutter cutter;
  ListenEnd end{};
  const std::string shownDevice = VisibleText(options.device);
  {
    const ListeningPort device(options.device, options.speed);
    Print("listening on " + shownDevice + " at " + std::to_string(options.speed) + " bit/s; Ctrl+C ends\n");
    end = ListenOnDevice(device.Fd(), options.lines, cutter, wait,
                         [&](const vcalc::ReceivedLine& line) { Show(line, summary, shown); });
  }  // the port's settings are back before the summary is read
  if (cutter.Waiting()) Show(cutter.Open(), summary, shown);
  Print(shown.Flush());
  Print(FormatSummary({}, summary));
  Print(DescribeClockSync(linux_platform::ReadKernelClockSync()) + "\n");
  if (end != ListenEnd::DeviceLost) return 0;
  PrintError("zorvek-monitor: " + shownDevice + " went away (unplugged?)\n");
  return 1;
}

}  // namespace zorvek::monitor
