#pragma once

#include <termios.h>

#include <string>

#include "UniqueFd.h"

namespace zorvek::monitor {

// A real serial port opened for listening: raw mode at one speed for as
// long as this lives, then its own settings back exactly as they were.
class SerialDevice {
 public:
  // Throws std::runtime_error with a message a user can act on.
  SerialDevice(const std::string& path, int baud);
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  int Fd() const { return fd_.Get(); }

 private:
  vcalc::UniqueFd fd_;
  termios saved_{};
};

// Why `path` could not be opened, given the errno of open(), with the fix.
std::string OpenFailureText(const std::string& path, int error);

}  // namespace zorvek::monitor
