#include "TestLockDirectory.h"

namespace {

// Every monitor started here, and every run of the tool it starts, puts
// its lock files in a directory of the suite's own, never the machine's.
[[maybe_unused]] const std::string& lockDirectory = zorvek::vcalc::TestLockDirectory();

}  // namespace
