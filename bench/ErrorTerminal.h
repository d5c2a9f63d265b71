// A terminal as the tool's standard error, read as a terminal window would
// read it, so that the tool writes its status line as it does for a user.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "Pty.h"

namespace zorvek::bench {

class ErrorTerminal {
 public:
  ErrorTerminal();
  ~ErrorTerminal();
  ErrorTerminal(const ErrorTerminal&) = delete;
  ErrorTerminal& operator=(const ErrorTerminal&) = delete;

  int Slave() const { return pty_.Slave(); }
  // Bytes read so far; only to show that the tool did write.
  std::size_t BytesRead() const { return bytes_.load(); }

 private:
  void Drain();

  vcalc::Pty pty_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_{0};
  std::thread reader_;
};

}  // namespace zorvek::bench
