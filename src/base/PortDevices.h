#pragma once

#include <string_view>

namespace zorvek {

// Which device a port stands for: the one its variable names, or the
// machine's own UART when the variable is not set.
struct PortDevice {
  std::string_view variable;
  std::string_view defaultPath;
};

// Port 2 is COM2; every other port number is COM1.
constexpr PortDevice PortDeviceOf(int port) {
  return port == 2 ? PortDevice{"ZORVEK_COM2", "/dev/ttyS1"} : PortDevice{"ZORVEK_COM1", "/dev/ttyS0"};
}

}  // namespace zorvek
