// zorvek-bench: how soon after each whole second its line reaches the
// calculator, whether it carries that second, and what the tool costs.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "BenchOptions.h"
#include "BenchRun.h"
#include "BusyLoad.h"
#include "LineStatistics.h"
#include "Nanoseconds.h"
#include "ManagerReceiver.h"
#include "PortsReport.h"
#include "PortsRun.h"
#include "ReaderPriority.h"
#include "Report.h"
#include "StartupRun.h"

namespace {

using namespace zorvek::bench;

// One run at one speed, turned into a table row. The outcome's nanoseconds become microseconds per
// line, seconds and milliseconds here, so the row holds units ready to print.
ReportRow Measure(const BenchOptions& options, int speed) {
  const RunOutcome outcome = RunOnce({options.program, speed, options.lines, options.stderrTerminal, options.fifoPriority});
  // Without the scheduling asked for, the figures would describe another setup, so the whole
  // benchmark ends here instead of reporting them.
  if (!outcome.scheduled) {
    std::cerr << "zorvek-bench: cannot run the tool under SCHED_FIFO (needs root or an RLIMIT_RTPRIO)\n";
    std::exit(1);
  }
  if (options.dump) DumpLines(std::cerr, outcome.lines);
  if (options.stderrTerminal) {
    std::cerr << "zorvek-bench: " << outcome.stderrTerminalBytes << " bytes on the tool's terminal stderr\n";
  }
  ReportRow row;
  row.load = options.load ? "busy" : "idle";
  row.sched = options.fifoPriority > 0 ? "fifo" + std::to_string(options.fifoPriority) : "other";
  row.speed = speed;
  row.figures = JudgeLines(outcome.lines);
  const double cpuUs = static_cast<double>(outcome.cpuNs) / 1e3;
  // A run that yielded no lines shows 0 here instead of dividing by zero.
  row.cpuUsPerLine = row.figures.lines == 0 ? 0 : cpuUs / static_cast<double>(row.figures.lines);
  // Processor time over wall time: 50 ms used in a run of 20 s gives 0.25.
  row.cpuPercent = 100.0 * static_cast<double>(outcome.cpuNs) / static_cast<double>(outcome.wallNs);
  row.wallSeconds = static_cast<double>(outcome.wallNs) / 1e9;
  row.stopMs = static_cast<double>(outcome.stopNs) / 1e6;
  row.exitedCleanly = outcome.exitedCleanly;
  return row;
}

// The reader's SCHED_FIFO priority in the many-port runs: above any sender's.
constexpr int PortsReaderPriority = UnitFifoPriority + 1;

// The three kinds in turn under each scheduling, round after round, so that
// what else the machine does weighs on each of them alike.
int MeasurePorts(const BenchOptions& options, bool readerRaised) {
  constexpr SenderKind Kinds[] = {SenderKind::Minimal, SenderKind::Tool, SenderKind::ToolWithManager};
  std::vector<PortsRow> rows;
  std::vector<PortsRow> kinds;
  for (const std::size_t ports : options.ports) {
    for (const int policy : options.policies) {
      // One totals row for each port count, policy and kind, filled as the rounds go by. Round 0
      // marks it as a total, since measured rounds count from 1. Two port counts under two
      // policies make 2 x 2 x 3 = 12 such rows.
      for (const SenderKind kind : Kinds) kinds.push_back({ports, policy, kind, 0, {}});
    }
  }
  for (const std::size_t ports : options.ports) {
    for (std::size_t round = 1; round <= options.rounds; ++round) {
      for (const int policy : options.policies) {
        for (const SenderKind kind : Kinds) {
          std::cerr << "zorvek-bench: round " << round << ", " << ports << " x " << KindName(kind) << " under "
                    << (policy > 0 ? "SCHED_FIFO " + std::to_string(policy) : std::string("ordinary scheduling"))
                    << ", " << options.lines << " lines after " << WarmUpNs / NsPerSecond << " s\n";
          // The reader's priority is passed as 0 when raising it failed, so RunPorts is told what
          // the reader really runs at.
          const PortsOutcome outcome = RunPorts({kind, options.program, options.minimalSender, ports, options.lines,
                                                 policy, readerRaised ? PortsReaderPriority : 0});
          // A short queue brings a warning only; the run is still counted.
          if (kind == SenderKind::ToolWithManager && outcome.managerQueue < ManagerReceiver::ManagerQueue) {
            std::cerr << "zorvek-bench: the manager's socket has a queue of " << outcome.managerQueue
                      << " datagrams, not " << ManagerReceiver::ManagerQueue << " (raising it needs root)\n";
          }
          rows.push_back({ports, policy, kind, round, {}});
          rows.back().tally.Add(outcome);
          // The same outcome goes into the round's own row and into the totals row with the same
          // port count, policy and kind.
          for (PortsRow& all : kinds) {
            if (all.ports == ports && all.fifoPriority == policy && all.kind == kind) all.tally.Add(outcome);
          }
        }
      }
    }
  }
  // The totals go in after the last round, so both printers receive the single rounds first and
  // the totals behind them.
  rows.insert(rows.end(), kinds.begin(), kinds.end());
  PrintPortsTable(std::cout, rows);
  std::cout << '\n';
  PrintPortsSummary(std::cout, rows);
  return 0;
}

// Starts the tool again and again, one start at a time. A start without an open adds to the
// failures and leaves no sample, so it cannot distort the median.
int MeasureStartups(const BenchOptions& options) {
  std::vector<double> ms;
  std::vector<double> cpu;
  std::size_t failed = 0;
  for (std::size_t run = 0; run < options.startups; ++run) {
    if (const std::optional<StartupTimes> took = StartToOpen(options.program)) {
      ms.push_back(took->toOpenMs);
      cpu.push_back(took->cpuMs);
    } else {
      ++failed;
    }
  }
  // Both lists grow together, so the two summaries agree on runs and failures, and the table takes
  // those counts from the first alone.
  const StartupFigures f = Summarize(std::move(ms), failed);
  const StartupFigures c = Summarize(std::move(cpu), failed);
  std::printf("starts  median_ms  p90_ms  min_ms  max_ms  cpu_median_ms  cpu_p90_ms  no_open\n"
              "%6zu  %9.3f  %6.3f  %6.3f  %6.3f  %13.3f  %10.3f  %7zu\n",
              f.runs, f.median, f.p90, f.min, f.max, c.median, c.p90, f.failed);
  // A single start without an open is enough for status 1, though the table is printed either way.
  return f.failed == 0 ? 0 : 1;
}

}  // namespace

// Picks one of three kinds of measurement: port runs when port counts were given, else startups
// when their number is above 0, else one run per speed. Status 2 means the options were not
// understood, 1 that a measurement or the CSV file failed.
int main(int argc, char** argv) {
  const auto options = ParseBenchOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << BenchUsage;
    return 2;
  }
  if (!options->ports.empty()) {
    const bool raised = RaiseReaderPriority(PortsReaderPriority);
    std::cerr << "zorvek-bench: reader " << (raised ? "under SCHED_FIFO" : "an ordinary program") << "\n";
    // RunPorts throws when the senders cannot get their scheduling; the message is printed and the
    // run ends with status 1, without a table.
    try {
      return MeasurePorts(*options, raised);
    } catch (const std::exception& error) {
      std::cerr << "zorvek-bench: " << error.what() << '\n';
      return 1;
    }
  }
  // One above the tool, so that the tool never delays its own stamps.
  const bool raised = RaiseReaderPriority(options->fifoPriority + 1);
  std::cerr << "zorvek-bench: reader " << (raised ? "under SCHED_FIFO" : "an ordinary program") << "; the tool "
            << (options->fifoPriority > 0 ? "under SCHED_FIFO " + std::to_string(options->fifoPriority)
                                          : std::string("an ordinary program"))
            << ", its stderr " << (options->stderrTerminal ? "a terminal (status line shown)" : "not a terminal")
            << "\n";
  if (options->startups > 0) return MeasureStartups(*options);
  std::vector<ReportRow> rows;
  {
    // The load object lives for this block only, so it spans the runs at every speed and is gone
    // before the table is printed.
    const BusyLoad load(options->load);
    for (const int speed : options->speeds) {
      std::cerr << "zorvek-bench: " << (options->load ? "busy" : "idle") << " at " << speed
                << " bit/s, " << options->lines << " lines\n";
      rows.push_back(Measure(*options, speed));
    }
  }
  PrintTable(std::cout, rows);
  if (!options->csvPath.empty()) {
    std::ofstream csv(options->csvPath);
    WriteCsv(csv, rows);
    // One test after the writing also covers a file that could not be opened, because a failed
    // open leaves the stream in a failed state. The table is already out by then.
    if (!csv) {
      std::cerr << "zorvek-bench: cannot write " << options->csvPath << '\n';
      return 1;
    }
  }
  return 0;
}
