#pragma once

#include <string_view>

#include "platform/Platform.h"
#include "platform/linux/JobControl.h"
#include "platform/linux/NoWaitWriter.h"

namespace zorvek::linux_platform {

// Standard output, its failures raised as the tool's numbered errors. A
// write waits for a slow reader, but never past a stop request.
class LinuxConsole {
 public:
  LinuxConsole(bool closedAtStart, JobControl& job);
  bool IsScreen() const { return screen_; }
  void Write(std::string_view bytes);

 private:
  bool closed_;
  bool screen_;
  JobControl& job_;
  NoWaitWriter writer_{1};
};

}  // namespace zorvek::linux_platform
