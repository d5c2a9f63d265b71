#include "TerminalKeys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace zorvek::monitor {
namespace {

// Raw for input only: the monitor's own lines still get their CR.
termios KeysRaw(termios settings) {
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

}  // namespace

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
  // A background job changing the terminal would be stopped by SIGTTOU.
  if (::isatty(fd) == 0 || ::tcgetpgrp(fd) != ::getpgrp()) return;
  saved_.emplace(fd);
  if (!saved_->Saved()) return;
  fatal_.emplace();
  active_ = linux_platform::ApplyTerminalSettings(fd, KeysRaw(saved_->Settings())) == 0;
}

TerminalKeys::~TerminalKeys() {
  if (!saved_ || !saved_->Saved()) return;
  saved_->Restore();
  fatal_.reset();
}

std::string TerminalKeys::Typed() {
  if (!active_) return {};
  // Continued in the background: the terminal is the shell's.
  if (saved_->Released()) return {};
  pollfd typed{fd_, POLLIN, 0};
  if (::poll(&typed, 1, 0) <= 0) return {};
  char bytes[256];
  const ssize_t got = ::read(fd_, bytes, sizeof bytes);
  if (got > 0) return std::string(bytes, static_cast<std::size_t>(got));
  // A hang-up: the terminal went away and nothing more will be typed.
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) active_ = false;
  return {};
}

void TerminalKeys::Turn(linux_platform::JobTurn turn) {
  if (!active_) return;
  if (turn == linux_platform::JobTurn::Stopping) {
    saved_->Release();
  } else {
    saved_->TakeAgainInForeground(KeysRaw);
  }
}

}  // namespace zorvek::monitor
