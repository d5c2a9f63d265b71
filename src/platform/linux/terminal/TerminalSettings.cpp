#include "platform/linux/terminal/TerminalSettings.h"

#include "platform/linux/process/Signals.h"

namespace zorvek::linux_platform {

SavedTerminalSettings::SavedTerminalSettings(int fd) noexcept : fd_(fd) {
  if (tcgetattr(fd, &settings_) != 0) return;
  emergency_.emplace(fd, settings_);
  if (!emergency_->OnTable()) emergency_.reset();
}

// Put back before withdrawn: a fatal signal in between restores once too
// often, never once too few.
void SavedTerminalSettings::Restore() noexcept {
  if (!emergency_) return;
  if (!released_) (void)ApplyTerminalSettings(fd_, settings_);
  emergency_.reset();
}

// Put back before released, and held again before ours go on, for the same
// reason.
void SavedTerminalSettings::Release() noexcept {
  if (!emergency_ || released_) return;
  (void)ApplyTerminalSettings(fd_, settings_);
  emergency_->Release();
  released_ = true;
}

void SavedTerminalSettings::TakeAgainInForeground(termios (*ours)(termios user)) noexcept {
  if (!emergency_) return;
  if (!MayReadTerminal(fd_)) {
    Release();
    return;
  }
  // Read while ours are on, they would be taken for the user's.
  if (termios now{}; released_ && tcgetattr(fd_, &now) == 0) {
    settings_ = now;
    emergency_->ChangeSettings(now);
  }
  emergency_->Hold();
  released_ = false;
  (void)ApplyTerminalSettings(fd_, ours(settings_));
}

}  // namespace zorvek::linux_platform
