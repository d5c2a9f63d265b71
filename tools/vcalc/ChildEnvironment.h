#pragma once

#include <string>
#include <vector>

namespace zorvek::vcalc {

// The harness's own environment with COM1, COM2, ... pointed at `devices`
// in turn; any port setting of the harness's own is left out, so that a
// child never reaches a device the caller did not name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& devices);

}  // namespace zorvek::vcalc
