/*
 * Reads one byte and tells a byte, the end, nothing yet and a failure apart. The constructor sorts
 * the descriptor into a kind once, and ReadByte chooses the call by it. Where a read may wait,
 * RWF_NOWAIT is tried first, then a private open, and last a plain read with the stop signals let
 * through. The reader keeps only the pointer to the stop mask, so the mask must outlive it.
 */
#include "platform/linux/NoWaitReader.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/PrivateOpen.h"
#include "platform/linux/SignalHandlers.h"

namespace zorvek::linux_platform {

sigset_t WithStopsLetThrough(const sigset_t& stopMask) noexcept {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  for (const int signal : StopSignals) {
    // Only stop signals that `stopMask` leaves open are unblocked; the rest of the present mask
    // stays as it is.
    if (sigismember(&stopMask, signal) == 0) sigdelset(&mask, signal);
  }
  return mask;
}

NoWaitReader::NoWaitReader(int fd, const sigset_t* stopMask) : fd_(fd), stopMask_(stopMask) {
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  // Closed, not open for reading, a file or a directory: the read fails
  // or ends at once.
  if (fstat(fd, &st) != 0 || flags < 0 || (flags & O_ACCMODE) == O_WRONLY || (flags & O_PATH) != 0) return;
  // Returning early leaves the kind at NeverWaits, which means a plain read.
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return;
  kind_ = S_ISSOCK(st.st_mode) ? Kind::Socket : Kind::MayWait;
}

NoWaitReader::Got NoWaitReader::Result(ssize_t n) const noexcept {
  if (n == 1) return Got::Byte;
  if (n == 0) return Got::End;
  // Neither error has taken a byte, so the caller may simply ask again.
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
      return ReadMayWait(byte);
  }
  return Got::Nothing;
}

NoWaitReader::Got NoWaitReader::ReadMayWait(unsigned char& byte) noexcept {
  if (noWaitFlag_) {
    iovec part{&byte, 1};
    // Offset -1 reads at the current position, as read does.
    const ssize_t n = preadv2(fd_, &part, 1, -1, RWF_NOWAIT);
    // Only these two errors mean that the flag is not supported here; EAGAIN, for one, is a real
    // answer and becomes Nothing.
    if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL)) return Result(n);
    noWaitFlag_ = false;
  }
  if (!triedPrivate_) {
    triedPrivate_ = true;
    private_.Reset(OpenPrivately(fd_, O_RDONLY));
  }
  if (private_.Valid()) return Result(::read(private_.Get(), &byte, 1));
  return ReadWithStopsLetThrough(byte);
}

NoWaitReader::Got NoWaitReader::ReadWithStopsLetThrough(unsigned char& byte) noexcept {
  sigset_t pending;
  sigpending(&pending);
  for (const int signal : StopSignals) {
    // A stop already waiting ends the run before anything is read.
    if (sigismember(stopMask_, signal) == 0 && sigismember(&pending, signal) == 1) return Got::Nothing;
  }
  const sigset_t letThrough = WithStopsLetThrough(*stopMask_);
  sigset_t held;
  sigprocmask(SIG_SETMASK, &letThrough, &held);
  const ssize_t n = ::read(fd_, &byte, 1);
  // Restoring the mask may run calls that change errno, and Result decides by the read's own.
  const int readErrno = errno;
  sigprocmask(SIG_SETMASK, &held, nullptr);
  errno = readErrno;
  return Result(n);
}

}  // namespace zorvek::linux_platform
