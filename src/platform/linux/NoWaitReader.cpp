#include "platform/linux/NoWaitReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/PrivateOpen.h"

namespace zorvek::linux_platform {

NoWaitReader::NoWaitReader(int fd) : fd_(fd) {
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  // Closed, not open for reading, a file or a directory: the read fails
  // or ends at once.
  if (fstat(fd, &st) != 0 || flags < 0 || (flags & O_ACCMODE) == O_WRONLY || (flags & O_PATH) != 0) return;
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return;
  kind_ = S_ISSOCK(st.st_mode) ? Kind::Socket : Kind::MayWait;
}

NoWaitReader::Got NoWaitReader::Result(ssize_t n) const noexcept {
  if (n == 1) return Got::Byte;
  if (n == 0) return Got::End;
  if (errno == EAGAIN || errno == EINTR) return Got::Nothing;
  return Got::Fault;
}

NoWaitReader::Got NoWaitReader::ReadByte(unsigned char& byte) noexcept {
  switch (kind_) {
    case Kind::NeverWaits:
      return Result(::read(fd_, &byte, 1));
    case Kind::Socket:
      return Result(::recv(fd_, &byte, 1, MSG_DONTWAIT));
    case Kind::MayWait:
      break;
  }
  return ReadMayWait(byte);
}

NoWaitReader::Got NoWaitReader::ReadMayWait(unsigned char& byte) noexcept {
  if (noWaitFlag_) {
    iovec part{&byte, 1};
    const ssize_t n = preadv2(fd_, &part, 1, -1, RWF_NOWAIT);
    if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL)) return Result(n);
    noWaitFlag_ = false;
  }
  if (!triedPrivate_) {
    triedPrivate_ = true;
    private_.Reset(OpenPrivately(fd_, O_RDONLY));
  }
  if (private_.Valid()) return Result(::read(private_.Get(), &byte, 1));
  return ReadOnceSeen(byte);
}

NoWaitReader::Got NoWaitReader::ReadOnceSeen(unsigned char& byte) noexcept {
  pollfd look{fd_, POLLIN, 0};
  if (::poll(&look, 1, 0) != 1) return Got::Nothing;
  return Result(::read(fd_, &byte, 1));
}

}  // namespace zorvek::linux_platform
