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
};

struct PortsOutcome {
  std::vector<std::vector<StampedLine>> lines;  // each port's, from the warm-up's end on
  std::int64_t firstSecond = 0;  // the first and last whole seconds every port should have a line in
  std::int64_t lastSecond = 0;
  std::int64_t cpuNs = 0;        // user + system of every sender, from wait4
  std::int64_t steadyNs = 0;     // time every sender ran in the measured seconds
  std::size_t badExits = 0;      // senders that did not end as they should on SIGTERM
  std::size_t notices = 0;       // datagrams the manager received, from the warm-up's end on
  std::size_t keepAlives = 0;    // of which WATCHDOG=1
  int managerQueue = 0;
};

// The first WarmUpNs of a run are not measured: the senders start then.
constexpr std::int64_t WarmUpNs = 3'000'000'000;

PortsOutcome RunPorts(const PortsRequest& request);

}  // namespace zorvek::bench
