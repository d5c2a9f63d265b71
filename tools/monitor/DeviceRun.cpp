#include "DeviceRun.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "LineCutter.h"
#include "LineSummary.h"
#include "ListeningPort.h"
#include "MonitorOutput.h"
#include "base/VisibleText.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/process/Signals.h"
#include "timeofday/ClockSyncText.h"

namespace zorvek::monitor {
namespace {

// Waits for bytes or a signal; false when the device is gone. A stop asked
// by job control is taken here; a stop request stays noted.
bool WaitForBytes(int fd, linux_platform::RunSignals& signals) {
  pollfd watched[2] = {{fd, POLLIN, 0}, {signals.Descriptor(), POLLIN, 0}};
  const int ready = ::ppoll(watched, 2, nullptr, nullptr);
  if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "waiting on the device");
  while (const std::optional<RunEvent> event = signals.Take()) {
    if (*event == RunEvent::JobStop) (void)linux_platform::RunSignals::StopBy(signals.LastStop());
  }
  const short device = watched[0].revents;
  return ready <= 0 || (device & POLLIN) != 0 || (device & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

enum class ListenEnd { LinesDone, Stopped, DeviceLost };

// Reads the port until `lines` lines have ended (none: no limit), a stop
// signal, or the device goes away; `onLine` hears of each ended line.
// `cutter` keeps a line cut short by the end.
ListenEnd ListenOnDevice(int fd, std::optional<std::size_t> lines, vcalc::LineCutter& cutter,
                         linux_platform::RunSignals& signals,
                         const std::function<void(const vcalc::ReceivedLine&)>& onLine) {
  std::size_t seen = 0;
  char chunk[256];
  while (!lines || seen < *lines) {
    // What has arrived by the time a stop comes is still read, to its end.
    const bool stopping = signals.StopRequested();
    if (!stopping && !WaitForBytes(fd, signals)) return ListenEnd::DeviceLost;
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
  LineSummary summary;
  LineShow shown({});
  vcalc::LineCutter cutter;
  ListenEnd end{};
  const std::string shownDevice = VisibleText(options.device);
  {
    const ListeningPort device(options.device, options.speed);
    Print("listening on " + shownDevice + " at " + std::to_string(options.speed) + " bit/s; Ctrl+C ends\n");
    end = ListenOnDevice(device.Fd(), options.lines, cutter, signals,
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
