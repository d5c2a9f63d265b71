#include "RunLoop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "RealTime.h"

namespace zorvek::vcalc {

RunLoop::RunLoop(const RunOptions& options, const Streams& streams, RunResult& result,
                 const std::array<const Pty*, 3>& ptys)
    : options_(options), streams_(streams), result_(result), ptys_(ptys), pressed_(options.keys.size(), false) {}

bool RunLoop::Pump(int waitMs) {
  pollfd fds[5];
  nfds_t count = 0;
  for (const int fd : {streams_.serial[0], streams_.serial[1], streams_.keyboard, streams_.output, streams_.errors}) {
    if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  }
  if (poll(fds, count, waitMs) <= 0) return false;
  const timespec arrival = Now();
  bool any = false;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents != 0) any = Drain(fds[i].fd, arrival) || any;
  }
  return any;
}

void RunLoop::Sample() {
  for (std::size_t port = 0; port < 2; ++port) {
    PortRecord& record = result_.ports[port];
    const termios now = ptys_[port]->Settings();
    if (SameSettings(now, record.before)) continue;
    record.whileOpen = now;
    if (!record.openSeenAt) record.openSeenAt = Now();
  }
  const termios keyboard = ptys_[2]->Settings();
  if (!SameSettings(keyboard, result_.keyboardBefore)) result_.keyboardWhileRunning = keyboard;
}

void RunLoop::PressDueKeys() {
  for (std::size_t i = 0; i < options_.keys.size(); ++i) {
    if (pressed_[i] || !Due(options_.keys[i])) continue;
    Press(options_.keys[i].bytes);
    pressed_[i] = true;
  }
  if (!stopPressed_ && options_.stopWanted && options_.stopWanted()) {
    Press("q");
    stopPressed_ = true;
  }
}

bool RunLoop::Due(const KeyPress& key) const {
  switch (key.moment) {
    case KeyMoment::AtStart:
      return true;
    case KeyMoment::PortOpen: {
      const bool keyboardReady = options_.input != InputSource::Keyboard || result_.keyboardWhileRunning;
      return (result_.ports[0].openSeenAt || result_.ports[1].openSeenAt) && keyboardReady;
    }
    case KeyMoment::AfterLines:
      return result_.ports[0].received.EndedLines() + result_.ports[1].received.EndedLines() >= key.afterLines;
  }
  return false;
}

void RunLoop::Press(const std::string& bytes) {
  if (::write(ptys_[2]->Master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::system_error(errno, std::generic_category(), "write key");
  }
}

bool RunLoop::Drain(int fd, const timespec& arrival) {
  bool any = false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      if (got == 0) Forget(fd);
      return any;
    }
    any = true;
    Deliver(fd, std::string_view(buffer, static_cast<std::size_t>(got)), arrival);
  }
}

void RunLoop::Deliver(int fd, std::string_view bytes, const timespec& arrival) {
  for (std::size_t port = 0; port < 2; ++port) {
    if (fd != streams_.serial[port]) continue;
    SerialRecorder& recorder = result_.ports[port].received;
    const std::size_t before = recorder.EndedLines();
    const std::size_t ended = recorder.Take(bytes, arrival);
    if (!options_.onLine) return;
    for (std::size_t i = before; i < before + ended; ++i) options_.onLine(static_cast<int>(port + 1), recorder.Lines()[i]);
    return;
  }
  if (fd == streams_.errors) {
    result_.errors += bytes;
  } else if (fd == streams_.output || (fd == streams_.keyboard && options_.console == ConsoleSink::Screen)) {
    result_.console += bytes;
  }
}

void RunLoop::Forget(int fd) {
  if (fd == streams_.output) streams_.output = -1;
  if (fd == streams_.errors) streams_.errors = -1;
}

}  // namespace zorvek::vcalc
