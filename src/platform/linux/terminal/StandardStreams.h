// The terminal room: the standard streams and the terminals behind them.
// It offers reads and writes of a standard stream that never wait
// (NoWaitReader, NoWaitWriter), the keyboard (Keyboard.h) and a terminal's
// settings as found (TerminalSettings.h). It keeps the shared open files as
// they are (no O_NONBLOCK on one the shell also holds) and every terminal's
// settings on the emergency table until they are back.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "platform/linux/Files.h"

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

  int fd_;
  Kind kind_ = Kind::NeverWaits;
  bool noWaitFlag_ = true;   // until the kernel says it has no RWF_NOWAIT here
  bool triedPrivate_ = false;
  OwnedDescriptor private_;
};

// Writes to a standard stream without ever waiting, and without setting
// O_NONBLOCK on the open file that the shell and other processes share:
// a pipe or socket is written with RWF_NOWAIT (MSG_DONTWAIT, or a check for
// room and at most PIPE_BUF bytes, where the kernel lacks it); a terminal
// through a private open of its own, non-blocking; anything else, a file
// for one, never waits in the first place.
class NoWaitWriter {
 public:
  explicit NoWaitWriter(int fd);
  NoWaitWriter(const NoWaitWriter&) = delete;
  NoWaitWriter& operator=(const NoWaitWriter&) = delete;

  // What the stream takes at once; -1 with errno, EAGAIN when it would wait.
  ssize_t Write(std::string_view bytes) noexcept;
  bool Terminal() const { return kind_ == Kind::Terminal; }
  // What to poll for room.
  int Descriptor() const { return private_.Valid() ? private_.Get() : fd_; }

 private:
  enum class Kind { Pipe, Socket, Terminal, Other };

  ssize_t WriteWithoutFlag(std::string_view bytes) noexcept;

  int fd_;
  Kind kind_ = Kind::Other;
  OwnedDescriptor private_;
  bool noWaitFlag_ = true;  // until the kernel says it has no RWF_NOWAIT here
};

}  // namespace zorvek::linux_platform
