/*
 * Puts an errno value into words, naming a remedy for the limits on open files and asking about
 * the adapter only for a missing device.
 */
#include "platform/linux/OpenFailureCause.h"

#include <cerrno>
#include <cstring>

namespace zorvek::linux_platform {

bool MeansNoDevice(int error) { return error == ENOENT || error == ENODEV || error == ENXIO || error == EIO; }

std::string OpenFailureCause(int error) {
  switch (error) {
    case EMFILE:
      return "this process has as many files open as it may (ulimit -n raises the limit)";
    case ENFILE:
      return "the system has as many files open as it may (sysctl fs.file-max)";
    case ENOMEM:
      return "the system is out of memory";
    default:
      break;
  }
  // ENOENT gives "No such file or directory (is the adapter plugged in?)"; EACCES keeps the
  // system's words alone.
  std::string cause = std::strerror(error);
  if (MeansNoDevice(error)) cause += " (is the adapter plugged in?)";
  return cause;
}

}  // namespace zorvek::linux_platform
