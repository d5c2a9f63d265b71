#include "platform/linux/terminal/StandardStreams.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/linux/Files.h"

namespace zorvek::linux_platform {

namespace {

int OpenNonBlocking(const char* path, int accessMode, const struct stat& wanted) {
  const int opened = ::open(path, accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return -1;
  struct stat st {};
  if (fstat(opened, &st) == 0 && SameFile(st, wanted)) return opened;
  ::close(opened);
  return -1;
}

// The pipe or terminal of `fd` opened anew, non-blocking, with `accessMode`
// (O_RDONLY or O_WRONLY), so that its O_NONBLOCK is ours alone and not that
// of the open file the shell and other processes share. Through /proc, or
// a terminal by its name where /proc is missing; -1 where neither leads to
// the same file, and for a pseudo-terminal's master, which opened anew
// would be another terminal.
int OpenPrivately(int fd, int accessMode) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  if (int number = 0; S_ISCHR(st.st_mode) && ioctl(fd, TIOCGPTN, &number) == 0) return -1;
  char path[32];
  (void)std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int opened = OpenNonBlocking(path, accessMode, st);
  if (opened >= 0 || isatty(fd) == 0) return opened;
  const char* name = ttyname(fd);
  return name == nullptr ? -1 : OpenNonBlocking(name, accessMode, st);
}

bool HasRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

}  // namespace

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
  // Read only once a look has seen a byte.
  pollfd look{fd_, POLLIN, 0};
  if (::poll(&look, 1, 0) != 1) return Got::Nothing;
  return Result(::read(fd_, &byte, 1));
}

NoWaitWriter::NoWaitWriter(int fd) : fd_(fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  if (S_ISFIFO(st.st_mode)) {
    kind_ = Kind::Pipe;
  } else if (S_ISSOCK(st.st_mode)) {
    kind_ = Kind::Socket;
  } else if (isatty(fd) != 0) {
    kind_ = Kind::Terminal;
    private_.Reset(OpenPrivately(fd, O_WRONLY));
  }
}

ssize_t NoWaitWriter::Write(std::string_view bytes) noexcept {
  if (private_.Valid()) return ::write(private_.Get(), bytes.data(), bytes.size());
  if (kind_ == Kind::Other) return ::write(fd_, bytes.data(), bytes.size());
  if (noWaitFlag_ && kind_ != Kind::Terminal) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t n = pwritev2(fd_, &part, 1, -1, RWF_NOWAIT);
    if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL)) return n;
    noWaitFlag_ = false;
  }
  return WriteWithoutFlag(bytes);
}

ssize_t NoWaitWriter::WriteWithoutFlag(std::string_view bytes) noexcept {
  if (kind_ == Kind::Socket) return ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!HasRoom(fd_)) {
    errno = EAGAIN;
    return -1;
  }
  // Room for one write of PIPE_BUF is what a pipe's readiness promises; a
  // terminal that could not be opened anew promises less, and is rare.
  return ::write(fd_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
}

}  // namespace zorvek::linux_platform
