// What a run is set to, in the terms every layer shares: the settings, the
// speeds a port runs at, the device each port stands for, how option
// letters compare, and the exit statuses a run ends with.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek {

struct RunSettings {
  std::string PortDigit = "1";
  std::string BaudText = "9600";
  std::int32_t IterationCount = 1;
};

// The speeds the tool runs a port at, in bit/s: what /B accepts, what the
// link checks and what the platform knows how to set. Nothing else is one.
inline constexpr std::array<int, 3> LineSpeeds{1200, 2400, 9600};

constexpr bool IsLineSpeed(int speed) {
  return std::find(LineSpeeds.begin(), LineSpeeds.end(), speed) != LineSpeeds.end();
}

// The speeds as a user reads them: ", " and " or " give "1200, 2400 or 9600".
inline std::string LineSpeedsText(std::string_view between = ", ", std::string_view beforeLast = " or ") {
  std::string text;
  for (std::size_t k = 0; k < LineSpeeds.size(); ++k) {
    if (k != 0) text += k + 1 == LineSpeeds.size() ? beforeLast : between;
    text += std::to_string(LineSpeeds[k]);
  }
  return text;
}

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

// Letters as the tool's options and port texts compare them: a to z count
// as A to Z, whatever the locale says, and no other byte changes.
constexpr char UpperCased(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

namespace exit_status {

inline constexpr int Success = 0;         // lines sent, a key, a stop, help
inline constexpr int NumberedError = 1;   // the trap's line or its default report
inline constexpr int Rejected = 2;        // the command line, with the usage block

}  // namespace exit_status

}  // namespace zorvek
