// How long the tool takes from its start to the open of its port: the fork
// that starts it to the kernel's report (inotify) of the open, which an
// O_PATH look-up does not make; and the processor time of the whole start,
// the checks after the open included, up to its exit at the stop request
// sent once it opened the port.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zorvek::bench {

struct StartupTimes {
  double toOpenMs = 0;
  double cpuMs = 0;  // user and system, its children's included
};

// One start of `program /N-1` on a pty of its own, stopped once it has
// opened the port; none when it did not open it within seconds.
std::optional<StartupTimes> StartToOpen(const std::string& program);

struct StartupFigures {
  std::size_t runs = 0;
  std::size_t failed = 0;  // no open seen
  double median = 0, p90 = 0, min = 0, max = 0;
};

StartupFigures Summarize(std::vector<double> ms, std::size_t failed);

}  // namespace zorvek::bench
