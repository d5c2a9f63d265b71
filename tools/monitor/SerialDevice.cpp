/*
 * Opens a serial port and sets it up for listening, or throws with the path at the front of the
 * message. The constructor goes from check to check: open, terminal, settings saved, speed known.
 * Only then does it change the line, so a failure before that leaves the port's settings
 * untouched.
 */
#include "SerialDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/linux/TermiosLine.h"

namespace zorvek::monitor {
namespace {

std::runtime_error Failure(const std::string& path, const std::string& what, int error) {
  return std::runtime_error(path + ": " + what + ": " + std::strerror(error));
}

}  // namespace

std::string OpenFailureText(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return path + ": no such device; is the adapter plugged in? ls /dev/serial/by-id/ lists the serial adapters";
    case EACCES:
    case EPERM:
      return path + ": permission denied; add yourself to the dialout group (sudo usermod -aG dialout $USER), then log in again";
    case EBUSY:
      return path + ": in use by another program";
    default:
      return path + ": cannot open: " + std::strerror(error);
  }
}

// O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps open() from
// waiting for a carrier.
SerialDevice::SerialDevice(const std::string& path, int speed)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (!fd_.Valid()) throw std::runtime_error(OpenFailureText(path, errno));
  if (!::isatty(fd_.Get())) throw std::runtime_error(path + ": not a terminal, so not a serial port");
  saved_.emplace(fd_.Get());
  if (!saved_->Saved()) throw Failure(path, "cannot read its settings", errno);
  const std::optional<speed_t> termiosSpeed = linux_platform::TermiosSpeed(speed);
  if (!termiosSpeed) throw std::runtime_error(path + ": " + std::to_string(speed) + " bit/s is not a speed the tool uses");
  // Works on a copy, so the saved settings stay as found for putting back.
  termios listening = saved_->Settings();
  cfmakeraw(&listening);
  cfsetispeed(&listening, *termiosSpeed);
  cfsetospeed(&listening, *termiosSpeed);
  if (::tcsetattr(fd_.Get(), TCSANOW, &listening) != 0) throw Failure(path, "cannot set raw mode and speed", errno);
}

}  // namespace zorvek::monitor
