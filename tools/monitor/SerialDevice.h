#pragma once

#include <optional>
#include <string>

#include "platform/linux/OwnedDescriptor.h"
#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::monitor {

// A real serial port opened for listening: raw mode at one speed for as
// long as this lives, then its own settings back exactly as they were.
class SerialDevice {
 public:
  // Throws std::runtime_error with a message a user can act on.
  SerialDevice(const std::string& path, int speed);
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  int Fd() const { return fd_.Get(); }

 private:
  linux_platform::OwnedDescriptor fd_;
  // Goes back before the descriptor closes, also when the constructor throws.
  std::optional<linux_platform::SavedTerminalSettings> saved_;
};

// Why `path` could not be opened, given the errno of open(), with the fix.
std::string OpenFailureText(const std::string& path, int error);

}  // namespace zorvek::monitor
