#pragma once

namespace zorvek::linux_platform {

struct StandardDescriptors {
  bool inputClosed = false;
  bool outputClosed = false;
};

// Puts /dev/null where standard input, output or error were closed, so that
// no device opened later can take their place; says which were.
StandardDescriptors FillClosedStandardDescriptors();

}  // namespace zorvek::linux_platform
