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
  std::size_t notices_ = 0;
  std::size_t keepAlives_ = 0;
  std::size_t badExits_ = 0;
};

struct PortsRow {
  SenderKind kind = SenderKind::Tool;
  std::size_t round = 0;  // from 1; 0 for all rounds together
  PortsTally tally;
};

void PrintPortsTable(std::ostream& out, std::size_t ports, const std::vector<PortsRow>& rows);
// Each kind over every round, and the ratios of the medians: the tool's to
// the minimal sender's, the tool's with a manager to the tool's alone; per
// round too, since the rounds of the three kinds ran next to each other.
void PrintPortsSummary(std::ostream& out, std::size_t ports, const std::vector<PortsRow>& rounds,
                       const std::vector<PortsRow>& kinds);

}  // namespace zorvek::bench
