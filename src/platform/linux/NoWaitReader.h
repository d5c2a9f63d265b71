#pragma once

#include <signal.h>

#include "platform/linux/OwnedDescriptor.h"

namespace zorvek::linux_platform {

// Reads standard input one byte at a time without ever waiting, and without
// setting O_NONBLOCK on the open file that the shell and other processes
// share, so that a byte another reader took since it was seen is no byte
// rather than a read that never returns. A file or a directory never waits;
// a socket is read with MSG_DONTWAIT; a pipe with RWF_NOWAIT; a terminal,
// and a pipe where the kernel lacks RWF_NOWAIT, through a private open of
// its own, non-blocking (through /proc, or by the terminal's name). Where
// none of these works (an inotify descriptor; a pipe on an old kernel
// without /proc) the read is made with the stop signals let through, so a
// stop ends it; only one that comes in the instant between the check for a
// pending stop and the read then waits for the next byte.
class NoWaitReader {
 public:
  // `stopMask` is the mask under which the stop signals get through.
  NoWaitReader(int fd, const sigset_t* stopMask);
  NoWaitReader(const NoWaitReader&) = delete;
  NoWaitReader& operator=(const NoWaitReader&) = delete;

  enum class Got { Byte, Nothing, End, Fault };
  // Fault leaves errno saying why.
  Got ReadByte(unsigned char& byte) noexcept;

 private:
  enum class Kind { NeverWaits, Socket, MayWait };

  Got Result(ssize_t n) const noexcept;
  Got ReadMayWait(unsigned char& byte) noexcept;
  Got ReadWithStopsLetThrough(unsigned char& byte) noexcept;

  int fd_;
  const sigset_t* stopMask_;
  Kind kind_ = Kind::NeverWaits;
  bool noWaitFlag_ = true;   // until the kernel says it has no RWF_NOWAIT here
  bool triedPrivate_ = false;
  OwnedDescriptor private_;
};

// The signal mask in force now, with the stop signals that `stopMask` lets
// through let through too: what to wait under while other signals stay held.
sigset_t WithStopsLetThrough(const sigset_t& stopMask) noexcept;

}  // namespace zorvek::linux_platform
