#pragma once

#include <optional>
#include <string>

#include "platform/linux/port/SerialPort.h"
#include "platform/linux/terminal/TerminalSettings.h"

namespace zorvek::monitor {

// The port at the far end of the cable, judged and taken as the tool
// takes its own, and set up for listening: raw at one speed for as long as
// this lives, emptied of what waited on it before, then its own settings
// back exactly as they were.
class ListeningPort {
 public:
  // Throws std::runtime_error with a message a user can act on.
  ListeningPort(const std::string& path, int speed);
  ListeningPort(const ListeningPort&) = delete;
  ListeningPort& operator=(const ListeningPort&) = delete;

  int Fd() const { return port_.Get(); }

 private:
  linux_platform::ClaimedSerialPort port_;
  // Goes back before the port is given up, also when the constructor throws.
  std::optional<linux_platform::SavedTerminalSettings> saved_;
};

}  // namespace zorvek::monitor
