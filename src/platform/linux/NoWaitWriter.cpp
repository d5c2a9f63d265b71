/*
 * Writes what a stream takes at once, or returns -1 with EAGAIN. The constructor sorts the
 * descriptor once; Write then uses a terminal's private open, RWF_NOWAIT for a pipe or socket, or
 * the fallbacks of WriteWithoutFlag. A write may be short, so the caller keeps the rest and polls
 * Descriptor() for room.
 */
#include "platform/linux/NoWaitWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/PrivateOpen.h"
#include "platform/linux/SignalHandlers.h"

namespace zorvek::linux_platform {
namespace {

bool HasRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

}  // namespace

NoWaitWriter::NoWaitWriter(int fd) : fd_(fd) {
  struct stat st {};
  // The kind stays Other, so a bad descriptor shows as the error of the first plain write.
  if (fstat(fd, &st) != 0) return;
  if (S_ISFIFO(st.st_mode)) {
    kind_ = Kind::Pipe;
  } else if (S_ISSOCK(st.st_mode)) {
    kind_ = Kind::Socket;
  } else if (isatty(fd) != 0) {
    kind_ = Kind::Terminal;
    private_ = OpenPrivately(fd, O_WRONLY);
  }
}

NoWaitWriter::~NoWaitWriter() {
  if (private_ >= 0) ::close(private_);
}

ssize_t NoWaitWriter::Write(std::string_view bytes) noexcept {
  if (private_ >= 0) return ::write(private_, bytes.data(), bytes.size());
  if (kind_ == Kind::Other) return ::write(fd_, bytes.data(), bytes.size());
  if (noWaitFlag_ && kind_ != Kind::Terminal) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t n = pwritev2(fd_, &part, 1, -1, RWF_NOWAIT);
    // EAGAIN goes back to the caller; only a missing flag turns RWF_NOWAIT off, for the writer's
    // lifetime.
    if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL)) return n;
    noWaitFlag_ = false;
  }
  return WriteWithoutFlag(bytes);
}

bool NoWaitWriter::GivenUpForStop() const noexcept {
  return kind_ == Kind::Terminal && StopRequested() && WriteWouldStop(Descriptor());
}

ssize_t NoWaitWriter::WriteWithoutFlag(std::string_view bytes) noexcept {
  // MSG_NOSIGNAL makes a closed peer show as EPIPE instead of raising SIGPIPE.
  if (kind_ == Kind::Socket) return ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!HasRoom(fd_)) {
    // A poll that finds no room sets no errno, so it is set here to match a non-blocking write.
    errno = EAGAIN;
    return -1;
  }
  // Room for one write of PIPE_BUF is what a pipe's readiness promises; a
  // terminal that could not be opened anew promises less, and is rare.
  return ::write(fd_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
}

}  // namespace zorvek::linux_platform
