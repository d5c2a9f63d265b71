// The figures of many ports at once: every line of every port judged, the
// offsets of all of them pooled, and the kinds compared by their medians.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "LineSummary.h"
#include "PortsRun.h"

namespace zorvek::bench {

// What one or more runs of one kind add up to.
class PortsTally {
 public:
  void Add(const PortsOutcome& outcome);

  std::size_t Lines() const { return offsets_.Count(); }
  double Percentile(double fraction) const { return Lines() == 0 ? 0 : offsets_.Percentile(fraction); }
  std::size_t Wrong() const { return wrong_; }
  // Seconds of the measured span in which a port got no line.
  std::size_t Skipped() const { return skipped_; }
  std::size_t Doubled() const { return doubled_; }
  double CpuUsPerLine() const;
  double SteadyUsPerLine() const;
  // The share of one processor each sender took in the measured seconds.
  double SteadyPercentPerPort() const;
  // The lowest and highest one-minute load average as the runs started.
  double LeastLoad() const { return leastLoad_; }
  double MostLoad() const { return mostLoad_; }
  double NoticesPerLine() const;
  double KeepAlivesPerLine() const;
  std::size_t BadExits() const { return badExits_; }

 private:
  vcalc::OffsetCounts offsets_;
  std::size_t wrong_ = 0;
  std::size_t skipped_ = 0;
  std::size_t doubled_ = 0;
  std::int64_t cpuNs_ = 0;
  std::int64_t steadyNs_ = 0;
  double portNs_ = 0;  // ports times measured nanoseconds, over all runs
  double leastLoad_ = 0;
  double mostLoad_ = 0;
  std::size_t runs_ = 0;
  std::size_t notices_ = 0;
  std::size_t keepAlives_ = 0;
  std::size_t badExits_ = 0;
};

struct PortsRow {
  std::size_t ports = 0;
  int fifoPriority = 0;  // the senders' scheduling: 0 ordinary
  SenderKind kind = SenderKind::Tool;
  std::size_t round = 0;  // from 1; 0 for all rounds together
  PortsTally tally;
};

// A row per run and per kind over all its rounds.
void PrintPortsTable(std::ostream& out, const std::vector<PortsRow>& rows);
// For each count of ports and scheduling, each kind over every round and
// its ratios: the tool's to the minimal sender's, the tool's with a manager
// to the tool's alone, of the medians, the p90s and the steady processor
// time; the medians' ratio per round too, since the kinds of a round ran
// next to each other.
void PrintPortsSummary(std::ostream& out, const std::vector<PortsRow>& rows);

}  // namespace zorvek::bench
