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
  if (!lent_) (void)ApplyTerminalSettings(fd_, settings_);
  emergency_.reset();
}

// Put back before passed over, and taken back before ours go on, for the
// same reason.
void SavedTerminalSettings::Lend() noexcept {
  if (!emergency_ || lent_) return;
  (void)ApplyTerminalSettings(fd_, settings_);
  emergency_->PassOver(true);
  lent_ = true;
}

void SavedTerminalSettings::Reclaim(const termios& ours) noexcept {
  if (!emergency_) return;
  emergency_->PassOver(false);
  lent_ = false;
  (void)ApplyTerminalSettings(fd_, ours);
}

void SavedTerminalSettings::ReadAgainWhileLent() noexcept {
  if (!emergency_ || !lent_) return;
  termios now{};
  if (tcgetattr(fd_, &now) != 0) return;
  settings_ = now;
  emergency_->ChangeSettings(now);
}

void SavedTerminalSettings::TakeAgainInForeground(termios (*ours)(termios user)) noexcept {
  if (!MayReadTerminal(fd_)) {
    Lend();
    return;
  }
  ReadAgainWhileLent();
  Reclaim(ours(settings_));
}

}  // namespace zorvek::linux_platform
