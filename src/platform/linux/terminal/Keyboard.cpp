#include "platform/linux/terminal/Keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>

#include "platform/linux/process/Signals.h"

namespace zorvek::linux_platform {

namespace {

constexpr unsigned char Escape = 0x1b;
// How long the rest of a key may take to follow its first byte, as terminal
// programs wait for an escape sequence: a slow link or ssh splits a key.
constexpr std::chrono::milliseconds KeyGap{100};
constexpr int LongestSequence = 32;

// Ready: a byte, the end or a fault waits to be read. Closed: no such
// descriptor, which is no input at all, as a closed input filled with
// /dev/null is. Failed leaves errno saying why the look itself failed.
enum class Look { Ready, Empty, Closed, Failed };

Look LookAt(int fd) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Look::Failed;
  if ((p.revents & POLLNVAL) != 0) return Look::Closed;
  return n == 0 ? Look::Empty : Look::Ready;
}

// The bytes of one key, each after the one before within the key's gap.
class KeyBytes {
 public:
  KeyBytes(int fd, NoWaitReader& reader, RunWait& wait) : fd_(fd), reader_(reader), wait_(wait) {}

  // False when no byte followed in time, the one that did was taken by
  // another reader, or a stop request came: the run's wait has it next.
  bool Next(unsigned char& byte) {
    return wait_.For(fd_, POLLIN, std::chrono::steady_clock::now() + KeyGap) == WaitEnd::Ready &&
           reader_.ReadByte(byte) == NoWaitReader::Got::Byte;
  }

 private:
  int fd_;
  NoWaitReader& reader_;
  RunWait& wait_;
};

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
void TakeRestOfCharacter(KeyBytes& key, unsigned char lead) {
  unsigned char byte = 0;
  for (int left = ContinuationBytes(lead); left > 0 && key.Next(byte); --left) {
    if ((byte & 0xc0) != 0x80) return;
  }
}

// After "ESC [": parameters up to a final byte; the Linux console's F1 to
// F5 are "ESC [ [" and one letter.
void TakeControlSequence(KeyBytes& key) {
  unsigned char byte = 0;
  if (!key.Next(byte)) return;
  if (byte == '[') {
    key.Next(byte);
    return;
  }
  for (int i = 0; i < LongestSequence; ++i) {
    if (byte >= 0x40 && byte <= 0x7e) return;
    if (!key.Next(byte)) return;
  }
}

// Takes the rest of a key that began with ESC, so no part of it is left
// for the shell: a cursor or function key, Alt with a key, or ESC alone.
void TakeEscapeSequence(KeyBytes& key, bool altHeld = false) {
  unsigned char byte = 0;
  if (!key.Next(byte)) return;
  if (byte == 'O') {  // one more byte: cursor keys in application mode, F1 to F4
    key.Next(byte);
  } else if (byte == '[') {
    TakeControlSequence(key);
  } else if (byte == Escape && !altHeld) {  // Alt with a cursor or function key
    TakeEscapeSequence(key, true);
  } else {  // Alt with a key: that character is the key
    TakeRestOfCharacter(key, byte);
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
    reader_.emplace(fd_);
    mode_ = Mode::Stream;
    return;
  }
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
  reader_.emplace(fd_);
  mode_ = Mode::Terminal;
}

void LinuxKeyboard::GiveBack() noexcept {
  saved_.reset();
  reader_.reset();
  mode_ = Mode::Ignored;
}

void LinuxKeyboard::Turn(JobTurn turn) noexcept {
  if (!saved_) return;
  if (turn == JobTurn::Stopping) {
    saved_->Release();
  } else {
    saved_->TakeAgainInForeground(KeysOnly);
  }
}

int LinuxKeyboard::WaitDescriptor() const {
  if (mode_ == Mode::Ignored || (mode_ == Mode::Terminal && saved_->Released())) return -1;
  return fd_;
}

KeyPollResult LinuxKeyboard::Fault(int error) const {
  // A terminal that hung up (its window closed) has ended, as a file does.
  if (mode_ == Mode::Terminal && error == EIO) return {KeyPoll::EndOfInput, {}};
  return {KeyPoll::ReadError, std::strerror(error)};
}

KeyPollResult LinuxKeyboard::Poll(RunWait& wait) {
  if (mode_ == Mode::Ignored) return {};
  // Stopped and continued in the background: the keyboard is the shell's.
  if (mode_ == Mode::Terminal && saved_->Released()) return {};
  switch (LookAt(fd_)) {
    case Look::Empty:
      return {};
    case Look::Closed:
      return {KeyPoll::EndOfInput, {}};
    case Look::Failed:
      return Fault(errno);
    case Look::Ready:
      break;
  }
  unsigned char byte = 0;
  // A byte that another reader took since the look is no key.
  switch (reader_->ReadByte(byte)) {
    case NoWaitReader::Got::Nothing:
      return {};
    case NoWaitReader::Got::End:
      return {KeyPoll::EndOfInput, {}};
    case NoWaitReader::Got::Fault:
      return Fault(errno);
    case NoWaitReader::Got::Byte:
      break;
  }
  if (mode_ == Mode::Stream) return {KeyPoll::InputByte, {}};
  KeyBytes key(fd_, *reader_, wait);
  if (byte == Escape) {
    TakeEscapeSequence(key);
  } else {
    TakeRestOfCharacter(key, byte);
  }
  return {KeyPoll::Key, {}};
}

}  // namespace zorvek::linux_platform
