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
  const termios& Settings() const { return settings_; }
  // Puts the settings back now and forgets them; later calls do nothing.
  // A terminal released to the shell is left as it is.
  void Restore() noexcept;

  // While the job is stopped or in the background the terminal is the
  // shell's: Release puts the saved settings back for that time.
  void Release() noexcept;
  bool Released() const noexcept { return released_; }
  // After a continue: in the foreground, what the user set meanwhile (who
  // may have run stty) becomes the settings to give back, and `ours` made
  // from it go on; in the background the terminal is released, or stays so.
  void TakeAgainInForeground(termios (*ours)(termios user)) noexcept;

 private:
  int fd_;
  termios settings_{};
  bool released_ = false;
  std::optional<EmergencyGiveBack> emergency_;
};

}  // namespace zorvek::linux_platform
