/*
 * Fills closed descriptors 0 to 2 with /dev/null.
 */
#include "platform/linux/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zorvek::linux_platform {
namespace {

bool FillIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free descriptor is this one.
  const int filler = ::open("/dev/null", O_RDWR);
  if (filler >= 0 && filler != fd) ::close(filler);
  return true;
}

}  // namespace

StandardDescriptors FillClosedStandardDescriptors() {
  StandardDescriptors closed;
  // Ascending order matters: open returns the lowest free number, so with 0 still closed, a filler
  // meant for 1 would land on 0 and be closed again.
  FillIfClosed(0);
  closed.outputClosed = FillIfClosed(1);
  FillIfClosed(2);
  return closed;
}

}  // namespace zorvek::linux_platform
