// Single keys from the terminal, or bytes from redirected standard input.
#pragma once

#include <unistd.h>

#include <optional>

#include "platform/Platform.h"
#include "platform/linux/JobControl.h"
#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::linux_platform {

class LinuxKeyboard {
 public:
  explicit LinuxKeyboard(int fd = STDIN_FILENO) : fd_(fd) {}
  ~LinuxKeyboard() { GiveBack(); }
  LinuxKeyboard(const LinuxKeyboard&) = delete;
  LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

  void TakeOver();
  void GiveBack() noexcept;
  KeyPoll Poll();
  // The descriptor to wait on for keys, or -1 when keys are not looked at.
  int WaitDescriptor() const;

 private:
  enum class Mode { Ignored, Terminal, Stream };

  int fd_;
  Mode mode_ = Mode::Ignored;
  // Held while the terminal is ours, so a fatal signal puts it back too.
  std::optional<SavedTerminalSettings> saved_;
  std::optional<JobControl> jobControl_;
};

}  // namespace zorvek::linux_platform
