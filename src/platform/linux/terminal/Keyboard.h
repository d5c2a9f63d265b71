// Single keys from the terminal, or bytes from redirected standard input.
#pragma once

#include <optional>

#include "platform/Platform.h"
#include "platform/linux/process/RunWait.h"
#include "platform/linux/terminal/StandardStreams.h"
#include "platform/linux/terminal/TerminalSettings.h"

namespace zorvek::linux_platform {

class LinuxKeyboard {
 public:
  explicit LinuxKeyboard(int fd) : fd_(fd) {}
  ~LinuxKeyboard() { GiveBack(); }
  LinuxKeyboard(const LinuxKeyboard&) = delete;
  LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

  void TakeOver();
  void GiveBack() noexcept;
  // Stopping: the terminal is the shell's while stopped. Continued: what the
  // user set meanwhile is what goes back at the end, and ours go on again in
  // the foreground only; in the background the terminal stays the shell's.
  void Turn(JobTurn turn) noexcept;
  // The rest of a key is waited for in `wait`; a stop request ends that.
  KeyPollResult Poll(RunWait& wait);
  // The descriptor to wait on for keys, or -1 when keys are not looked at.
  int WaitDescriptor() const;

 private:
  enum class Mode { Ignored, Terminal, Stream };

  KeyPollResult Fault(int error) const;

  int fd_;
  Mode mode_ = Mode::Ignored;
  std::optional<NoWaitReader> reader_;
  // Held while the terminal is ours, so a fatal signal puts it back too.
  std::optional<SavedTerminalSettings> saved_;
};

}  // namespace zorvek::linux_platform
