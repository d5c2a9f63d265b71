#pragma once

#include <string_view>

#include "platform/Platform.h"

namespace zorvek::linux_platform {

// Standard output, with its failures in the tool's terms.
class LinuxConsole {
 public:
  explicit LinuxConsole(bool closedAtStart);
  bool IsScreen() const { return screen_; }
  ConsoleFault Write(std::string_view bytes);

 private:
  bool closed_;
  bool screen_;
};

}  // namespace zorvek::linux_platform
