// Single keys from the terminal, or bytes from redirected standard input.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <optional>

#include "platform/Platform.h"
#include "platform/linux/NoWaitReader.h"
#include "platform/linux/SignalHandlers.h"
#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::linux_platform {

class LinuxKeyboard {
 public:
  // `stopMask` is the mask under which the stop signals get through: a wait
  // for the rest of a key is made under it, so that a stop ends it.
  LinuxKeyboard(int fd, const sigset_t* stopMask) : fd_(fd), stopMask_(stopMask) {}
  ~LinuxKeyboard() { GiveBack(); }
  LinuxKeyboard(const LinuxKeyboard&) = delete;
  LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

  void TakeOver();
  void GiveBack() noexcept;
  KeyPollResult Poll();
  // The descriptor to wait on for keys, or -1 when keys are not looked at.
  int WaitDescriptor() const;

 private:
  enum class Mode { Ignored, Terminal, Stream };

  KeyPollResult Fault(int error) const;

  int fd_;
  const sigset_t* stopMask_;
  Mode mode_ = Mode::Ignored;
  std::optional<NoWaitReader> reader_;
  // Held while the terminal is ours, so a fatal signal puts it back too.
  std::optional<SavedTerminalSettings> saved_;
  std::optional<JobControl> jobControl_;
};

}  // namespace zorvek::linux_platform
