#pragma once

#include <sys/types.h>

#include <time.h>

#include <array>
#include <optional>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "OpenWatch.h"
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
  int jobControl = -1;  // the harness's end of the job-control stand-in
};

// One run's recording: bytes as they arrive, settings as they change, keys
// as they fall due.
class RunLoop {
 public:
  RunLoop(const RunOptions& options, const Streams& streams, RunResult& result, const std::array<Pty*, 3>& ptys);

  // Reads whatever arrives within the wait; true when anything came.
  bool Pump(int waitMs);
  // Settings that differ from the starting ones show the program at work.
  void Sample();
  void PressDueKeys();
  void SendDueSignals(pid_t child);
  // Drives RunOptions::suspend one step on.
  void SuspendIfDue(pid_t child);
  // A line not read during the run; its first `filler` bytes are the
  // harness's own and are dropped once it is read again.
  void HoldLine(int port, std::size_t filler);
  void ReleaseHeldLines();

 private:
  bool Due(KeyMoment moment, std::size_t afterLines) const;
  void Press(const std::string& bytes);
  bool Drain(int fd, const timespec& arrival);
  bool TakeOpens(int fd, const timespec& arrival);
  void Deliver(int fd, std::string_view bytes, const timespec& arrival);
  void Forget(int fd);
  void CloseFarEndIfDue(std::size_t port);
  void CloseKeyboardIfDue();

  const RunOptions& options_;
  Streams streams_;
  RunResult& result_;
  std::array<Pty*, 3> ptys_;  // COM1, COM2, keyboard
  std::array<OpenWatch, 2> opens_;
  std::vector<bool> pressed_;
  std::vector<bool> signalled_;
  std::vector<std::optional<timespec>> signalDue_;  // once its moment came
  std::array<bool, 2> held_{};
  std::array<std::size_t, 2> toDrop_{};
  bool stopPressed_ = false;
  enum class SuspendStep { NotYet, StopSent, Done } suspendStep_ = SuspendStep::NotYet;
};

}  // namespace zorvek::vcalc
