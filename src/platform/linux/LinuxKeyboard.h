// Single keys from the terminal, or bytes from redirected standard input.
#pragma once

#include <optional>

#include "platform/Platform.h"
#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::linux_platform {

class LinuxKeyboard {
 public:
  ~LinuxKeyboard() { GiveBack(); }

  void TakeOver();
  void GiveBack() noexcept;
  KeyPoll Poll();
  // The descriptor to wait on for keys, or -1 when keys are not looked at.
  int WaitDescriptor() const { return mode_ == Mode::Ignored ? -1 : 0; }

 private:
  enum class Mode { Ignored, Terminal, Stream };

  Mode mode_ = Mode::Ignored;
  // Held while the terminal is ours, so a fatal signal puts it back too.
  std::optional<SavedTerminalSettings> saved_;
};

}  // namespace zorvek::linux_platform
