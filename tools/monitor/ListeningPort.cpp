/*
 * Claims a serial port and sets it up for raw listening at one speed, throwing an error that
 * starts with the path when a step fails. The constructor's order matters: the settings are saved
 * before the first change, so a throw from a later step still destroys saved_, and does so before
 * port_.
 */
#include "ListeningPort.h"

#include <termios.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/NumberedError.h"
#include "platform/linux/port/LineSettings.h"

namespace zorvek::monitor {
namespace {

std::runtime_error Failure(const std::string& path, const std::string& what, int error) {
  return std::runtime_error(path + ": " + what + ": " + std::strerror(error));
}

speed_t ListeningSpeed(const std::string& path, int speed) {
  const std::optional<speed_t> termiosSpeed = linux_platform::TermiosSpeed(speed);
  if (!termiosSpeed) {
    throw std::runtime_error(path + ": " + std::to_string(speed) + " bit/s is not a speed a line can be set to");
  }
  return *termiosSpeed;
}

// The try covers the whole function, so a NumberedError from the claim leaves as a plain
// runtime_error with the path in front; other exceptions pass unchanged.
linux_platform::ClaimedSerialPort Claimed(const std::string& path) try {
  return linux_platform::ClaimedSerialPort(path, "give --device the port at the cable's far end");
} catch (const NumberedError& refusal) {
  throw std::runtime_error(path + ": " + std::string(refusal.Detail()));
}

}  // namespace

ListeningPort::ListeningPort(const std::string& path, int speed) : port_(Claimed(path)) {
  const speed_t termiosSpeed = ListeningSpeed(path, speed);
  saved_.emplace(port_.Get());
  if (!saved_->Saved()) throw Failure(path, "cannot read its settings", errno);
  // A copy is edited, so saved_ keeps the settings as they were found.
  termios listening = saved_->Settings();
  cfmakeraw(&listening);
  cfsetispeed(&listening, termiosSpeed);
  cfsetospeed(&listening, termiosSpeed);
  if (::tcsetattr(port_.Get(), TCSANOW, &listening) != 0) throw Failure(path, "cannot set raw mode and speed", errno);
  // Bytes that waited on the port were sent before this listened: they
  // belong to no line that it could judge.
  if (::tcflush(port_.Get(), TCIFLUSH) != 0) throw Failure(path, "cannot discard what waited on it", errno);
}

}  // namespace zorvek::monitor
