// One run of zorvek with /N-1 against a pty, read by a BoundaryReader.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BoundaryReader.h"

namespace zorvek::bench {

struct RunRequest {
  std::string program;
  int speed = 9600;
  std::size_t lines = 60;
  bool stderrTerminal = false;
  int fifoPriority = 0;  // 0: an ordinary program
};

struct RunOutcome {
  std::vector<StampedLine> lines;
  std::int64_t wallNs = 0;      // start to reaping
  std::int64_t cpuNs = 0;       // user + system, from wait4
  std::int64_t stopNs = 0;      // SIGTERM, sent during the tool's spin, to its exit
  bool exitedCleanly = false;   // status 0 after the SIGTERM
  std::size_t stderrTerminalBytes = 0;  // what the tool wrote on a terminal standard error
  bool scheduled = true;        // under the scheduling asked for
};

RunOutcome RunOnce(const RunRequest& request);

}  // namespace zorvek::bench
