#pragma once

#include <string>

namespace zorvek::vcalc {

// For test programs: the lock files of every run started from this process
// go to a directory of its own, never to the machine's, so that suites run
// side by side, and a killed run's lock file, never meet. Made on the first
// call as the machine's is (anyone may write in it and remove only what is
// theirs), named by ZORVEK_LOCK_DIR in this process's environment from then
// on, which every child inherits, and removed with what it holds when this
// process ends.
const std::string& TestLockDirectory();

}  // namespace zorvek::vcalc
