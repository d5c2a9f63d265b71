#pragma once

#include <string>
#include <vector>

namespace zorvek::vcalc {

// The harness's own environment with COM1, COM2, ... pointed at `devices`
// in turn; any port setting of the harness's own is left out, so that a
// child never reaches a device the caller did not name. Its lock files go
// to HarnessLockDirectory(), never to the machine's.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& devices);

// A lock directory of this process's own, made as the machine's is
// (anyone may write in it, and remove only what is theirs), and removed
// with everything in it when the process ends: suites run side by side,
// and a killed run's lock file, never meet.
const std::string& HarnessLockDirectory();

}  // namespace zorvek::vcalc
