#pragma once

namespace zorvek::linux_platform {

struct StandardDescriptors {
  bool outputClosed = false;
};

// Puts /dev/null where standard input, output or error were closed, so that
// no device opened later can take their place. A closed input then reads as
// an empty one; only a closed output is told apart, from one that fails.
StandardDescriptors FillClosedStandardDescriptors();

}  // namespace zorvek::linux_platform
