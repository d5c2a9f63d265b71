#pragma once

#include <string_view>

#include "platform/Platform.h"
#include "platform/linux/SignalHandlers.h"
#include "platform/linux/NoWaitWriter.h"

namespace zorvek::linux_platform {

// Standard output, its failures raised as the tool's numbered errors. A
// write waits for a slow reader, but never past a stop request.
class LinuxConsole {
 public:
  LinuxConsole(bool closedAtStart, const StopsHeldOff& stops);
  bool IsScreen() const { return screen_; }
  void Write(std::string_view bytes);

 private:
  bool WaitWritable();

  bool closed_;
  bool screen_;
  const StopsHeldOff& stops_;
  NoWaitWriter writer_{1};
};

}  // namespace zorvek::linux_platform
