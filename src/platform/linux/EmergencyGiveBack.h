// What a process that dies by a signal still gives back, from the signal's
// handler: the saved settings of the terminals it took over and the lock
// files it holds. One fixed table, so that a handler walks it without
// locks or allocation.
#pragma once

#include <sys/stat.h>
#include <termios.h>

#include <string_view>

namespace zorvek::linux_platform {

// One thing held, on the table from its making to Withdraw() or its end.
// The owner gives it back in ordinary code; the table is for the handler.
class EmergencyGiveBack {
 public:
  // Settings to put back on terminal `fd`.
  EmergencyGiveBack(int fd, const termios& settings) noexcept;
  // A file to remove, passed over until PassOver(false) says it is this
  // process's: a handler then never removes another's.
  explicit EmergencyGiveBack(std::string_view path) noexcept;
  ~EmergencyGiveBack() { Withdraw(); }
  EmergencyGiveBack(EmergencyGiveBack&& other) noexcept;
  EmergencyGiveBack& operator=(EmergencyGiveBack&&) = delete;
  EmergencyGiveBack(const EmergencyGiveBack&) = delete;
  EmergencyGiveBack& operator=(const EmergencyGiveBack&) = delete;

  // False when the table was full (or the path too long): nothing is on it.
  bool OnTable() const { return slot_ >= 0; }
  // Passed over by the handler for now, as a terminal lent to the shell is.
  void PassOver(bool passed) noexcept;
  // The settings to put back from now on; only while passed over.
  void ChangeSettings(const termios& settings) noexcept;
  // The file goes only while it is still `made`: one removed meanwhile and
  // made again by another stays. Only while passed over.
  void OnlyWhileItIs(const struct stat& made) noexcept;
  void Withdraw() noexcept;

 private:
  int slot_ = -1;
};

// Every terminal on the table gets its settings back, then every file on it
// goes; what is passed over is left. Safe in a signal handler; the table
// stays as it is.
void GiveBackEverythingHeld() noexcept;

// tcsetattr that goes through from the background too, where the kernel
// would otherwise stop the process with SIGTTOU. Safe in a signal handler.
int ApplyTerminalSettings(int fd, const termios& settings) noexcept;

}  // namespace zorvek::linux_platform
