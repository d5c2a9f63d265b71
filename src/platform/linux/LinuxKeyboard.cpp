#include "platform/linux/LinuxKeyboard.h"

#include <poll.h>

#include <cerrno>

namespace zorvek::linux_platform {
namespace {

constexpr unsigned char Escape = 0x1b;
constexpr int SequenceGapMs = 10;  // a terminal sends a whole key at once
constexpr int LongestSequence = 32;

// 1 readable, 0 not, -1 gone (hang-up with nothing left, or a bad descriptor).
int Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0 || (p.revents & POLLNVAL) != 0) return -1;
  if (n == 0) return 0;
  return 1;
}

// -1 end of input, 0 nothing there, 1 a byte.
int ReadByte(int fd, unsigned char& byte) {
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return 1;
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

bool NextKeyByte(int fd, unsigned char& byte) { return Readable(fd, SequenceGapMs) == 1 && ReadByte(fd, byte) == 1; }

// How many bytes follow `lead` in its UTF-8 character.
int ContinuationBytes(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 1;
  if (lead >= 0xe0 && lead <= 0xef) return 2;
  if (lead >= 0xf0 && lead <= 0xf4) return 3;
  return 0;
}

// The rest of a character of several bytes (é), so none is left behind.
// A byte that turns out not to continue it cannot be put back: it goes
// with the key, which only a terminal that does not speak UTF-8 sends.
void TakeRestOfCharacter(int fd, unsigned char lead) {
  unsigned char byte = 0;
  for (int left = ContinuationBytes(lead); left > 0 && NextKeyByte(fd, byte); --left) {
    if ((byte & 0xc0) != 0x80) return;
  }
}

// After "ESC [": parameters up to a final byte; the Linux console's F1 to
// F5 are "ESC [ [" and one letter.
void TakeControlSequence(int fd) {
  unsigned char byte = 0;
  if (!NextKeyByte(fd, byte)) return;
  if (byte == '[') {
    NextKeyByte(fd, byte);
    return;
  }
  for (int i = 0; i < LongestSequence; ++i) {
    if (byte >= 0x40 && byte <= 0x7e) return;
    if (!NextKeyByte(fd, byte)) return;
  }
}

// Takes the rest of a key that began with ESC, so no part of it is left
// for the shell: a cursor or function key, Alt with a key, or ESC alone.
void TakeEscapeSequence(int fd, bool altHeld = false) {
  unsigned char byte = 0;
  if (!NextKeyByte(fd, byte)) return;
  if (byte == 'O') {  // one more byte: cursor keys in application mode, F1 to F4
    NextKeyByte(fd, byte);
  } else if (byte == '[') {
    TakeControlSequence(fd);
  } else if (byte == Escape && !altHeld) {  // Alt with a cursor or function key
    TakeEscapeSequence(fd, true);
  } else {  // Alt with a key: that character is the key
    TakeRestOfCharacter(fd, byte);
  }
}

termios KeysOnly(termios keys) {
  // Ctrl+C, Ctrl+S and Ctrl+Z arrive as keys; output keeps its line ends.
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  return keys;
}

}  // namespace

void LinuxKeyboard::TakeOver() {
  if (isatty(fd_) == 0) {
    mode_ = Mode::Stream;
    return;
  }
  const JobControl::Still still;
  // In the background a read would stop the tool; the count ends the run.
  if (!MayReadTerminal(fd_)) {
    mode_ = Mode::Ignored;
    return;
  }
  saved_.emplace(fd_);
  if (!saved_->Saved()) {
    saved_.reset();
    mode_ = Mode::Ignored;
    return;
  }
  const termios keys = KeysOnly(saved_->Settings());
  (void)ApplyTerminalSettings(fd_, keys);
  jobControl_.emplace(*saved_, keys);
  mode_ = Mode::Terminal;
}

void LinuxKeyboard::GiveBack() noexcept {
  const JobControl::Still still;
  jobControl_.reset();
  saved_.reset();
  mode_ = Mode::Ignored;
}

int LinuxKeyboard::WaitDescriptor() const {
  if (mode_ == Mode::Ignored || (mode_ == Mode::Terminal && saved_->Lent())) return -1;
  return fd_;
}

KeyPoll LinuxKeyboard::Poll() {
  if (mode_ == Mode::Ignored) return KeyPoll::NoKey;
  std::optional<JobControl::Still> still;
  if (mode_ == Mode::Terminal) {
    still.emplace();
    // Stopped and continued in the background: the keyboard is the shell's.
    if (saved_->Lent()) return KeyPoll::NoKey;
  }
  const int readable = Readable(fd_, 0);
  if (readable == 0) return KeyPoll::NoKey;
  unsigned char byte = 0;
  const int got = readable < 0 ? -1 : ReadByte(fd_, byte);
  if (got == 0) return KeyPoll::NoKey;
  if (got < 0) return KeyPoll::EndOfInput;  // end of the input, or the terminal hung up
  if (mode_ == Mode::Stream) return KeyPoll::InputByte;
  if (byte == Escape) {
    TakeEscapeSequence(fd_);
  } else {
    TakeRestOfCharacter(fd_, byte);
  }
  return KeyPoll::Key;
}

}  // namespace zorvek::linux_platform
