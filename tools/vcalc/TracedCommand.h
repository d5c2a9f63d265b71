#pragma once

#include <string>
#include <vector>

namespace zorvek::vcalc {

// The command as given, or, when ZORVEK_E2E_TRACE_DIR names a directory,
// run under strace with every process's system calls written to a file of
// its own there. The traced program stays the harness's own child, and its
// tracer in a session of its own, so signals and the terminal reach the
// program alone.
std::vector<std::string> TracedCommandIfAsked(std::vector<std::string> argv);

}  // namespace zorvek::vcalc
