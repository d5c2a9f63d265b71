#pragma once

#include <sys/types.h>

#include <string_view>

namespace zorvek::linux_platform {

// Writes to a standard stream without ever waiting, and without setting
// O_NONBLOCK on the open file that the shell and other processes share:
// a pipe or socket is written with RWF_NOWAIT (MSG_DONTWAIT, or a check for
// room and at most PIPE_BUF bytes, where the kernel lacks it); a terminal
// through a private open of its own, non-blocking; anything else, a file
// for one, never waits in the first place.
class NoWaitWriter {
 public:
  explicit NoWaitWriter(int fd);
  ~NoWaitWriter();
  NoWaitWriter(const NoWaitWriter&) = delete;
  NoWaitWriter& operator=(const NoWaitWriter&) = delete;

  // What the stream takes at once; -1 with errno, EAGAIN when it would wait.
  ssize_t Write(std::string_view bytes) noexcept;
  bool Terminal() const { return kind_ == Kind::Terminal; }
  // What to poll for room.
  int Descriptor() const { return private_ >= 0 ? private_ : fd_; }

 private:
  enum class Kind { Pipe, Socket, Terminal, Other };

  ssize_t WriteWithoutFlag(std::string_view bytes) noexcept;

  int fd_;
  Kind kind_ = Kind::Other;
  int private_ = -1;
  bool noWaitFlag_ = true;  // until the kernel says it has no RWF_NOWAIT here
};

}  // namespace zorvek::linux_platform
