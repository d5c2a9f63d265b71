/*
 * Reads a serial device and hands on each ended line until enough were seen, a stop signal came or
 * the device went away.
 */
#include "DeviceListener.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "StopSignals.h"

namespace zorvek::monitor {
namespace {

// Waits for bytes or a stop signal; false when the device is gone.
bool WaitForBytes(int fd, const StopSignalsHeld& held) {
  pollfd watched{fd, POLLIN, 0};
  // The mask applies for the wait alone and is swapped in as part of it, so a signal held until
  // then still ends the wait with EINTR.
  const int ready = ::ppoll(&watched, 1, nullptr, &held.WaitMask());
  if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "waiting on the device");
  // An interrupted wait counts as no loss, and waiting bytes win over a hang-up, so what came
  // before an unplugging is still read.
  return ready <= 0 || (watched.revents & POLLIN) != 0 || (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace

ListenEnd ListenOnDevice(int fd, std::optional<std::size_t> lines, vcalc::LineCutter& cutter,
                         const std::function<void(const vcalc::ReceivedLine&)>& onLine) {
  const StopSignalsHeld held;
  std::size_t seen = 0;
  char chunk[256];
  while (!lines || seen < *lines) {
    if (StopSignals::Wanted()) return ListenEnd::Stopped;
    if (!WaitForBytes(fd, held)) return ListenEnd::DeviceLost;
    // Stamped before the read, so that the read's own time is not counted.
    timespec arrival{};
    clock_gettime(CLOCK_REALTIME, &arrival);
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return ListenEnd::DeviceLost;
    for (const vcalc::ReceivedLine& line : cutter.Take({chunk, static_cast<std::size_t>(got)}, arrival)) {
      // One chunk of up to 256 bytes can end more lines than were asked for; those past the limit
      // are dropped.
      if (lines && seen == *lines) break;
      onLine(line);
      ++seen;
    }
  }
  return ListenEnd::LinesDone;
}

}  // namespace zorvek::monitor
