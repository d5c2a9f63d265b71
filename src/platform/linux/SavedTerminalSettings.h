// The settings a terminal had when the tool took it over, and the one way
// they go back: on destruction, or from a fatal signal or std::terminate
// through RestoreSavedTerminals, which only makes async-signal-safe calls.
#pragma once

#include <termios.h>

namespace zorvek::linux_platform {

class SavedTerminalSettings {
 public:
  // Reads the settings of `fd`; Saved() is false when it has none (no
  // terminal) or when every emergency slot is taken.
  explicit SavedTerminalSettings(int fd) noexcept;
  ~SavedTerminalSettings() { Restore(); }
  SavedTerminalSettings(const SavedTerminalSettings&) = delete;
  SavedTerminalSettings& operator=(const SavedTerminalSettings&) = delete;

  bool Saved() const { return slot_ >= 0; }
  int Fd() const { return fd_; }
  const termios& Settings() const { return settings_; }
  // Puts the settings back now and forgets them; later calls do nothing.
  // A terminal that is lent out is left as it is.
  void Restore() noexcept;

  // While the job is stopped or in the background the terminal is the
  // shell's: Lend puts the saved settings back for that time, and Reclaim
  // puts `ours` on again. Both are safe in a signal handler.
  void Lend() noexcept;
  void Reclaim(const termios& ours) noexcept;
  // While lent, what the terminal carries is the user's (who may have run
  // stty meanwhile): those become the settings to give back. Safe in a
  // signal handler; does nothing unless lent.
  void ReadAgainWhileLent() noexcept;
  bool Lent() const noexcept;

 private:
  int fd_;
  int slot_ = -1;
  termios settings_{};
};

// Every terminal whose settings are still saved, and not lent out, gets
// them back. Safe in a signal handler; the saved settings stay registered.
void RestoreSavedTerminals() noexcept;

// tcsetattr that goes through from the background too, where the kernel
// would otherwise stop the process with SIGTTOU. Safe in a signal handler.
int ApplyTerminalSettings(int fd, const termios& settings) noexcept;

}  // namespace zorvek::linux_platform
