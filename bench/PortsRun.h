// Many senders at once, one per pty, each of one kind: the minimal sender,
// the tool with /N-1, or the tool under a manager's socket and watchdog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BoundaryReader.h"

namespace zorvek::bench {

enum class SenderKind { Minimal, Tool, ToolWithManager };

const char* KindName(SenderKind kind);

struct PortsRequest {
  SenderKind kind = SenderKind::Tool;
  std::string tool;
  std::string minimalSender;
  std::size_t ports = 1;
  std::size_t lines = 20;  // measured ones, after the warm-up
  int fifoPriority = 0;    // above 0: every sender under SCHED_FIFO at it from its start
  int readerPriority = 0;  // the reader's own SCHED_FIFO priority, 0 when it has none
};

struct PortsOutcome {
  std::vector<std::vector<StampedLine>> lines;  // each port's, from the warm-up's end on
  std::int64_t firstSecond = 0;  // the first and last whole seconds every port should have a line in
  std::int64_t lastSecond = 0;
  std::int64_t cpuNs = 0;        // user + system of every sender, from wait4
  std::int64_t steadyNs = 0;     // time every sender ran in the measured seconds
  std::int64_t measuredNs = 0;   // how long those seconds were
  double loadAverage = 0;        // the system's over one minute, as the senders started
  std::size_t badExits = 0;      // senders that did not end as they should on SIGTERM
  std::size_t notices = 0;       // datagrams the manager received, from the warm-up's end on
  std::size_t keepAlives = 0;    // of which WATCHDOG=1
  int managerQueue = 0;
};

// The first WarmUpNs after the last sender has started are not measured:
// the senders start then.
constexpr std::int64_t WarmUpNs = 3'000'000'000;

// Throws when the senders cannot be given the scheduling asked for.
PortsOutcome RunPorts(const PortsRequest& request);

}  // namespace zorvek::bench
