#pragma once

#include <sys/types.h>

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
// without /proc) the read is made only once a look has seen a byte; only a
// byte that another reader takes in the instant between them then leaves
// the read waiting for the next one.
class NoWaitReader {
 public:
  explicit NoWaitReader(int fd);
  NoWaitReader(const NoWaitReader&) = delete;
  NoWaitReader& operator=(const NoWaitReader&) = delete;

  enum class Got { Byte, Nothing, End, Fault };
  // Fault leaves errno saying why.
  Got ReadByte(unsigned char& byte) noexcept;

 private:
  enum class Kind { NeverWaits, Socket, MayWait };

  Got Result(ssize_t n) const noexcept;
  Got ReadMayWait(unsigned char& byte) noexcept;
  Got ReadOnceSeen(unsigned char& byte) noexcept;

  int fd_;
  Kind kind_ = Kind::NeverWaits;
  bool noWaitFlag_ = true;   // until the kernel says it has no RWF_NOWAIT here
  bool triedPrivate_ = false;
  OwnedDescriptor private_;
};

}  // namespace zorvek::linux_platform
