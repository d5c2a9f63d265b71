#include "platform/linux/LinuxKeyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zorvek::linux_platform {
namespace {

constexpr int Escape = 0x1b;
constexpr int SequenceGapMs = 10;  // a terminal sends a whole sequence at once
constexpr int LongestSequence = 32;

// 1 readable, 0 not, -1 gone (hang-up with nothing left, or a bad descriptor).
int Readable(int timeoutMs) {
  pollfd p{0, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0 || (p.revents & POLLNVAL) != 0) return -1;
  if (n == 0) return 0;
  return 1;
}

// -1 end of input, 0 nothing there, 1 a byte.
int ReadByte(unsigned char& byte) {
  for (;;) {
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return 1;
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

bool NextSequenceByte(unsigned char& byte) {
  return Readable(SequenceGapMs) == 1 && ReadByte(byte) == 1;
}

// Takes the rest of an escape sequence, so no part of the key is left behind.
void SwallowEscapeSequence() {
  unsigned char byte = 0;
  if (!NextSequenceByte(byte)) return;
  if (byte == 'O') {
    NextSequenceByte(byte);
    return;
  }
  if (byte != '[') return;  // Alt with a key: that byte is the key
  for (int i = 0; i < LongestSequence && NextSequenceByte(byte); ++i) {
    if (byte >= 0x40 && byte <= 0x7e) return;
  }
}

bool InForeground() {
  const pid_t group = tcgetpgrp(0);
  return group >= 0 && group == getpgrp();
}

}  // namespace

void LinuxKeyboard::TakeOver() {
  if (!isatty(0)) {
    mode_ = Mode::Stream;
    return;
  }
  // In the background a read would stop the tool; the count ends the run.
  if (!InForeground()) {
    mode_ = Mode::Ignored;
    return;
  }
  saved_.emplace(0);
  if (!saved_->Saved()) {
    saved_.reset();
    mode_ = Mode::Ignored;
    return;
  }
  termios keys = saved_->Settings();
  // Ctrl+C, Ctrl+S and Ctrl+Z arrive as keys; output keeps its line ends.
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  (void)tcsetattr(0, TCSANOW, &keys);
  mode_ = Mode::Terminal;
}

void LinuxKeyboard::GiveBack() noexcept {
  saved_.reset();
  mode_ = Mode::Ignored;
}

KeyPoll LinuxKeyboard::Poll() {
  if (mode_ == Mode::Ignored) return KeyPoll::NoKey;
  const int readable = Readable(0);
  if (readable == 0) return KeyPoll::NoKey;
  unsigned char byte = 0;
  const int got = readable < 0 ? -1 : ReadByte(byte);
  if (got == 0) return KeyPoll::NoKey;
  if (got < 0) return KeyPoll::EndOfInput;  // end of the input, or the terminal hung up
  if (mode_ == Mode::Stream) return KeyPoll::InputByte;
  if (byte == Escape) SwallowEscapeSequence();
  return KeyPoll::Key;
}

}  // namespace zorvek::linux_platform
