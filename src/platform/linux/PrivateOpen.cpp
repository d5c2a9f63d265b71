/*
 * Opens the file behind a descriptor a second time, first through /proc/self/fd, then for a
 * terminal by its name. Both ways go through OpenNonBlocking, and the caller owns the descriptor
 * returned.
 */
#include "platform/linux/PrivateOpen.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/linux/SameFile.h"

namespace zorvek::linux_platform {
namespace {

int OpenNonBlocking(const char* path, int accessMode, const struct stat& wanted) {
  const int opened = ::open(path, accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return -1;
  struct stat st {};
  // The path may lead to another file by now, so what was opened is compared with the original.
  if (fstat(opened, &st) == 0 && SameFile(st, wanted)) return opened;
  ::close(opened);
  return -1;
}

}  // namespace

int OpenPrivately(int fd, int accessMode) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  // Only a pseudo-terminal's master answers TIOCGPTN.
  if (int number = 0; S_ISCHR(st.st_mode) && ioctl(fd, TIOCGPTN, &number) == 0) return -1;
  char path[32];
  (void)std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int opened = OpenNonBlocking(path, accessMode, st);
  if (opened >= 0 || isatty(fd) == 0) return opened;
  const char* name = ttyname(fd);
  return name == nullptr ? -1 : OpenNonBlocking(name, accessMode, st);
}

}  // namespace zorvek::linux_platform
