#include "platform/linux/LinuxConsole.h"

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

LinuxConsole::LinuxConsole(bool closedAtStart, JobControl& job)
    : closed_(closedAtStart), screen_(!closedAtStart && isatty(1) != 0), job_(job) {}

ConsoleFault LinuxConsole::Write(std::string_view bytes) {
  if (closed_) return ConsoleFault::None;
  while (!bytes.empty()) {
    if (writer_.Terminal() && !job_.MayWriteTerminal(writer_.Descriptor())) return ConsoleFault::NotReady;
    const ssize_t n = writer_.Write(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return ConsoleFault::None;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (!job_.WaitWritable(writer_.Descriptor())) return ConsoleFault::NotReady;
      continue;
    }
    if (IgnoredFailure(errno)) return ConsoleFault::None;
    return FaultFromErrno(errno);
  }
  return ConsoleFault::None;
}

}  // namespace zorvek::linux_platform
