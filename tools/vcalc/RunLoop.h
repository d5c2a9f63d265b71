#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Pty.h"
#include "VirtualCalculator.h"

namespace zorvek::vcalc {

// What the harness reads from one child: each stream stays watched until
// its end-of-file (the pipes) or until the run is over (the terminals).
struct Streams {
  int serial[2] = {-1, -1};
  int keyboard = -1;
  int output = -1;
  int errors = -1;
};

// One run's recording: bytes as they arrive, settings as they change, keys
// as they fall due.
class RunLoop {
 public:
  RunLoop(const RunOptions& options, const Streams& streams, RunResult& result, const std::array<const Pty*, 3>& ptys);

  // Reads whatever arrives within the wait; true when anything came.
  bool Pump(int waitMs);
  // Settings that differ from the starting ones show the program at work.
  void Sample();
  void PressDueKeys();

 private:
  bool Due(const KeyPress& key) const;
  void Press(const std::string& bytes);
  bool Drain(int fd, const timespec& arrival);
  void Deliver(int fd, std::string_view bytes, const timespec& arrival);
  void Forget(int fd);

  const RunOptions& options_;
  Streams streams_;
  RunResult& result_;
  std::array<const Pty*, 3> ptys_;  // COM1, COM2, keyboard
  std::vector<bool> pressed_;
  bool stopPressed_ = false;
};

}  // namespace zorvek::vcalc
