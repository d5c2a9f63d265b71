// The settings a terminal had when the tool took it over, and the one way
// they go back: on destruction, or from a fatal signal or std::terminate
// through the emergency give-back.
#pragma once

#include <termios.h>

#include <optional>

#include "platform/linux/process/Signals.h"

namespace zorvek::linux_platform {

class SavedTerminalSettings {
 public:
  // Reads the settings of `fd`; Saved() is false when it has none (no
  // terminal) or when the emergency give-back has no room for them.
  explicit SavedTerminalSettings(int fd) noexcept;
  ~SavedTerminalSettings() { Restore(); }
  SavedTerminalSettings(const SavedTerminalSettings&) = delete;
  SavedTerminalSettings& operator=(const SavedTerminalSettings&) = delete;

  bool Saved() const { return emergency_.has_value(); }
  int Fd() const { return fd_; }
  const termios& Settings() const { return settings_; }
  // Puts the settings back now and forgets them; later calls do nothing.
  // A terminal that is lent out is left as it is.
  void Restore() noexcept;

  // While the job is stopped or in the background the terminal is the
  // shell's: Lend puts the saved settings back for that time, and Reclaim
  // puts `ours` on again.
  void Lend() noexcept;
  void Reclaim(const termios& ours) noexcept;
  // While lent, what the terminal carries is the user's (who may have run
  // stty meanwhile): those become the settings to give back. Does nothing
  // unless lent.
  void ReadAgainWhileLent() noexcept;
  bool Lent() const noexcept { return lent_; }
  // After a continue: in the foreground, what the user set meanwhile is
  // read again and `ours` made from it go on; in the background the
  // terminal is lent, or stays so.
  void TakeAgainInForeground(termios (*ours)(termios user)) noexcept;

 private:
  int fd_;
  termios settings_{};
  bool lent_ = false;
  std::optional<EmergencyGiveBack> emergency_;
};

}  // namespace zorvek::linux_platform
