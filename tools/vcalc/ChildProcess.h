#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace zorvek::vcalc {

// Descriptors the child gets as its standard streams; -1 leaves one closed.
struct ChildStdio {
  int input = -1;
  int output = -1;
  int errors = -1;
  // Becomes the child's controlling terminal in a session of its own.
  int terminal = -1;
};

// Starts argv[0] with exactly `environment`, and `blocked` added to its
// signal mask; throws when it cannot be run.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const ChildStdio& stdio, const sigset_t* blocked = nullptr);

}  // namespace zorvek::vcalc
