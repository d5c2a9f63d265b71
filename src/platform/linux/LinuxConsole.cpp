#include "platform/linux/LinuxConsole.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/NumberedError.h"

namespace zorvek::linux_platform {
namespace {

// A full disk or a reader that went away shows only in the write's result
// and is no failure of the run.
bool IgnoredFailure(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EPIPE;
}

int ErrorNumberOf(int err) {
  if (err == ENXIO || err == ENODEV) return error::DeviceUnavailable;
  if (err == EACCES || err == EPERM) return error::PermissionDenied;
  return error::DeviceIoError;
}

[[noreturn]] void NotReady() {
  throw NumberedError(error::DeviceTimeout,
                      "standard output took no more bytes until the run was asked to stop (a full pipe "
                      "that nobody reads?); what it was given is cut short");
}

}  // namespace

LinuxConsole::LinuxConsole(bool closedAtStart, const StopsHeldOff& stops)
    : closed_(closedAtStart), screen_(!closedAtStart && isatty(1) != 0), stops_(stops) {}

// The stop signals get through only while waiting here; a stop that came
// before the wait ends it at once.
bool LinuxConsole::WaitWritable() {
  if (StopRequested()) return false;
  pollfd p{writer_.Descriptor(), POLLOUT, 0};
  (void)::ppoll(&p, 1, nullptr, stops_.WaitMask());
  return !StopRequested();
}

void LinuxConsole::Write(std::string_view bytes) {
  if (closed_) return;
  while (!bytes.empty()) {
    // Never a write that would stop the run again with a stop waiting.
    if (writer_.GivenUpForStop()) NotReady();
    const ssize_t n = writer_.Write(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (!WaitWritable()) NotReady();
      continue;
    }
    if (IgnoredFailure(errno)) return;
    throw NumberedError(ErrorNumberOf(errno));
  }
}

}  // namespace zorvek::linux_platform
