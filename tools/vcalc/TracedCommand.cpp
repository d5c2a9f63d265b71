/*
 * Puts strace in front of a command if the environment asks for it, and otherwise returns the
 * command unchanged.
 */
#include "TracedCommand.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace zorvek::vcalc {

std::vector<std::string> TracedCommandIfAsked(std::vector<std::string> argv) {
  const char* directory = std::getenv("ZORVEK_E2E_TRACE_DIR");
  if (directory == nullptr || *directory == '\0') return argv;
  // Pid and counter keep runs apart: process 4211 writes run-4211-0, then run-4211-1.
  static std::atomic<int> runs{0};
  // strace adds each process's pid to the name.
  const std::string prefix =
      std::string(directory) + "/run-" + std::to_string(getpid()) + "-" + std::to_string(runs++);
  std::vector<std::string> traced{"/usr/bin/strace", "-DDD", "-f", "-ff", "-qq", "-o", prefix, "--"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  return traced;
}

}  // namespace zorvek::vcalc
