/*
 * Makes a pseudo-terminal pair and reads, changes and compares its settings. They are read through
 * the slave and set through the master, which on Linux changes the slave's side. The master does
 * not block, so a reader can empty it and stop.
 */
#include "Pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace zorvek::vcalc {

namespace {

// Reads errno, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

Pty::Pty() {
  // O_NOCTTY keeps the pair from becoming the harness's own controlling terminal.
  master_.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master_.Valid()) Fail("posix_openpt");
  if (grantpt(master_.Get()) != 0) Fail("grantpt");
  if (unlockpt(master_.Get()) != 0) Fail("unlockpt");
  std::array<char, 128> name{};
  if (ptsname_r(master_.Get(), name.data(), name.size()) != 0) Fail("ptsname_r");
  slavePath_ = name.data();
  slave_.Reset(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_.Valid()) Fail("open pty slave");
  const int flags = fcntl(master_.Get(), F_GETFL);
  if (flags < 0 || fcntl(master_.Get(), F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl pty master");
}

termios Pty::Settings() const {
  termios settings{};
  if (tcgetattr(slave_.Get(), &settings) != 0) Fail("tcgetattr");
  return settings;
}

std::optional<termios> Pty::SettingsIfReadable() const {
  termios settings{};
  if (tcgetattr(slave_.Get(), &settings) != 0) return std::nullopt;
  return settings;
}

void Pty::Apply(const termios& settings) const {
  if (tcsetattr(master_.Get(), TCSANOW, &settings) != 0) Fail("tcsetattr");
}

void Pty::MakeRaw() const {
  termios settings = Settings();
  cfmakeraw(&settings);
  // A speed none of the tool's choices uses, so that its own settings show.
  cfsetspeed(&settings, B38400);
  settings.c_cflag |= CLOCAL | CREAD;
  Apply(settings);
}

std::size_t Pty::FillTowardsMaster(char filler) const {
  // The flag belongs to this open of the slave alone: a program that opens the path itself still
  // gets a blocking descriptor. The old flags are put back at the end.
  const int flags = fcntl(slave_.Get(), F_GETFL);
  if (flags < 0 || fcntl(slave_.Get(), F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl pty slave");
  const std::array<char, 4096> chunk = [filler] {
    std::array<char, 4096> bytes{};
    bytes.fill(filler);
    return bytes;
  }();
  std::size_t written = 0;
  // The kernel moves bytes on to the master's own buffer a moment later,
  // which makes room again: full means no byte taken over several rests.
  for (int quietRests = 0; quietRests < 5;) {
    bool took = false;
    // Whole chunks go first, then single bytes fill a remainder that a chunk was refused for.
    for (std::size_t size : {chunk.size(), std::size_t{1}}) {
      for (;;) {
        const ssize_t n = ::write(slave_.Get(), chunk.data(), size);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
        took = true;
      }
    }
    // One byte taken starts the count again, so the line has to refuse everything for five passes,
    // each followed by a 10 ms rest.
    quietRests = took ? 0 : quietRests + 1;
    const timespec rest{0, 10'000'000};
    nanosleep(&rest, nullptr);
  }
  if (fcntl(slave_.Get(), F_SETFL, flags) != 0) Fail("fcntl pty slave");
  return written;
}

void Pty::HangUp() {
  slave_.Reset();
  master_.Reset();
}

bool SameSettings(const termios& a, const termios& b) {
  // The line discipline field is not compared, so settings that differ only there count as the
  // same.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace zorvek::vcalc
