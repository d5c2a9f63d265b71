// The benchmark's own command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorvek::bench {

struct BenchOptions {
  std::size_t lines = 60;
  std::vector<int> speeds{9600, 2400, 1200};
  bool load = false;
  // Runs the tool under SCHED_FIFO at this priority, as the service unit
  // does; 0 leaves it an ordinary program.
  int fifoPriority = 0;
  bool dump = false;  // every line's offset and text on standard error
  bool stderrTerminal = false;  // the tool's standard error a terminal: its status line shown
  std::string csvPath;
  std::string program = ZORVEK_PROGRAM;
  // Not empty: each of these counts of instances at once, each kind in turn
  // (the minimal sender, the tool, the tool with a manager) under each
  // scheduling, `rounds` times over.
  std::vector<std::size_t> ports;
  // The schedulings of the many-port runs: 0 an ordinary program, above 0
  // SCHED_FIFO at that priority for every sender from its start.
  std::vector<int> policies{0};
  std::size_t rounds = 3;
  std::string minimalSender = ZORVEK_MINIMAL_SENDER;
  // Above 0: that many starts of the tool, each timed to its port's open.
  std::size_t startups = 0;
};

constexpr const char* BenchUsage =
    "usage: zorvek-bench [--lines N] [--speeds 9600,2400,1200] [--load] [--fifo PRIORITY] "
    "[--csv FILE] [--dump] [--stderr-terminal] [--program PATH]\n"
    "       zorvek-bench --ports 128,512 [--policy other,fifo] [--lines N] [--rounds N] [--program PATH]\n"
    "                    [--minimal-sender PATH]\n"
    "       zorvek-bench --startups N [--program PATH]\n";

// The priority `--policy fifo` runs the senders at, as the service unit does.
constexpr int UnitFifoPriority = 1;

// Empty on a command line it cannot use.
std::optional<BenchOptions> ParseBenchOptions(const std::vector<std::string>& args);

}  // namespace zorvek::bench
