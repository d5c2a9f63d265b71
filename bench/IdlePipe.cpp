/*
 * Makes a close-on-exec pipe whose two ends belong to the returned struct, and throws if the
 * kernel refuses one.
 */
#include "IdlePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zorvek::bench {

IdlePipe MakeIdlePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  return {linux_platform::OwnedDescriptor(fds[0]), linux_platform::OwnedDescriptor(fds[1])};
}

}  // namespace zorvek::bench
