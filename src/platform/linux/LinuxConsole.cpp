#include "platform/linux/LinuxConsole.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zorvek::linux_platform {
namespace {

// A full disk or a reader that went away shows only in the write's result
// and is no failure of the run.
bool IgnoredFailure(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EPIPE;
}

ConsoleFault FaultFromErrno(int err) {
  if (err == ENXIO || err == ENODEV) return ConsoleFault::DeviceUnavailable;
  if (err == EACCES || err == EPERM) return ConsoleFault::PermissionDenied;
  return ConsoleFault::DeviceIoError;
}

}  // namespace

LinuxConsole::LinuxConsole(bool closedAtStart, const LinuxSignals& signals)
    : closed_(closedAtStart), screen_(!closedAtStart && isatty(1) != 0), signals_(signals) {}

// The stop signals get through only while waiting here; a stop that came
// before the wait ends it at once.
bool LinuxConsole::WaitWritable() {
  if (signals_.StopRequested()) return false;
  pollfd p{writer_.Descriptor(), POLLOUT, 0};
  (void)::ppoll(&p, 1, nullptr, signals_.WaitMask());
  return !signals_.StopRequested();
}

ConsoleFault LinuxConsole::Write(std::string_view bytes) {
  if (closed_) return ConsoleFault::None;
  while (!bytes.empty()) {
    const ssize_t n = writer_.Write(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return ConsoleFault::None;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (!WaitWritable()) return ConsoleFault::NotReady;
      continue;
    }
    if (IgnoredFailure(errno)) return ConsoleFault::None;
    return FaultFromErrno(errno);
  }
  return ConsoleFault::None;
}

}  // namespace zorvek::linux_platform
