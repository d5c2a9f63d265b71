/*
 * Adds up the outcomes of runs into tallies and prints them as table rows and as ratios of
 * medians. PortsTally::Add judges each port with a summary of its own, since skipped and doubled
 * seconds make sense only within one port, but pools the offsets of all ports for the percentiles.
 * The number of pooled offsets is also the line count that the per-line figures divide by.
 */
#include "PortsReport.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "CheckedLine.h"
#include "Nanoseconds.h"

namespace zorvek::bench {
namespace {

// The column widths match the format in Line, so the two must change together.
constexpr const char* Header =
    "ports  kind          round  lines  median_ms  p90_ms  p99_ms  max_ms  cpu_us/line  steady_us/line  wrong  skipped  doubled  "
    "notices/line  watchdog/line  bad_exits";

std::string RoundName(std::size_t round) { return round == 0 ? "all" : std::to_string(round); }

std::string Line(std::size_t ports, const PortsRow& row) {
  const PortsTally& t = row.tally;
  // The format's minimum widths and gaps come to 162 characters, which leaves room for wider
  // values; snprintf would cut off anything beyond the buffer.
  char text[256];
  std::snprintf(text, sizeof text,
                "%5zu  %-12s  %5s  %5zu  %9.3f  %6.3f  %6.3f  %6.3f  %11.1f  %14.1f  %5zu  %7zu  %7zu  %12.2f  %13.2f  %9zu",
                ports, KindName(row.kind), RoundName(row.round).c_str(), t.Lines(), t.Percentile(0.5),
                t.Percentile(0.9), t.Percentile(0.99), t.Percentile(1.0), t.CpuUsPerLine(), t.SteadyUsPerLine(), t.Wrong(), t.Skipped(),
                t.Doubled(), t.NoticesPerLine(), t.KeepAlivesPerLine(), t.BadExits());
  return text;
}

double Median(const std::vector<PortsRow>& rows, SenderKind kind, std::size_t round) {
  for (const PortsRow& row : rows) {
    if (row.kind == kind && row.round == round) return row.tally.Percentile(0.5);
  }
  // A missing row gives 0, which Ratio shows as "-".
  return 0;
}

std::string Ratio(double numerator, double denominator) {
  // A median of 0 also stands for no lines at all, so no ratio is made of it. Otherwise 0.3 over
  // 0.2 prints as "1.50x".
  if (denominator <= 0 || numerator <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", numerator / denominator);
  return text;
}

}  // namespace

void PortsTally::Add(const PortsOutcome& outcome) {
  for (const std::vector<StampedLine>& port : outcome.lines) {
    vcalc::LineSummary summary;
    // Both start outside the span, on the far side, so the first line judged replaces them through
    // min and max.
    std::int64_t first = outcome.lastSecond + 1;
    std::int64_t last = outcome.firstSecond - 1;
    for (const StampedLine& line : port) {
      const std::int64_t second = line.firstByteNs / NsPerSecond;
      if (second > outcome.lastSecond) continue;
      const vcalc::CheckedLine checked = vcalc::CheckLine({line.text + '\r', Timespec(line.firstByteNs)});
      summary.Add(checked);
      offsets_.Add(checked.offsetMs);
      first = std::min(first, second);
      last = std::max(last, second);
    }
    wrong_ += summary.Wrong();
    doubled_ += summary.Doubled();
    skipped_ += summary.Skipped();
    // Seconds before a port's first line and after its last are skipped too.
    if (summary.Lines() == 0) {
      // A silent port misses the whole span, both ends included: seconds 100 to 109 count as 10.
      skipped_ += static_cast<std::size_t>(outcome.lastSecond - outcome.firstSecond + 1);
    } else {
      // With a span of 100 to 109 and lines from 102 to 107, this adds 2 + 2; gaps between the
      // lines are already in summary.Skipped().
      skipped_ += static_cast<std::size_t>((first - outcome.firstSecond) + (outcome.lastSecond - last));
    }
  }
  // These are totals for the whole run, so they are added once per outcome and not per port.
  cpuNs_ += outcome.cpuNs;
  steadyNs_ += outcome.steadyNs;
  notices_ += outcome.notices;
  keepAlives_ += outcome.keepAlives;
  badExits_ += outcome.badExits;
}

double PortsTally::CpuUsPerLine() const {
  // Nanoseconds over 1e3 are microseconds: 3'000'000 ns for 60 lines is 50 us per line. No lines
  // gives 0 rather than a division by zero.
  return Lines() == 0 ? 0 : static_cast<double>(cpuNs_) / 1e3 / static_cast<double>(Lines());
}

double PortsTally::SteadyUsPerLine() const {
  return Lines() == 0 ? 0 : static_cast<double>(steadyNs_) / 1e3 / static_cast<double>(Lines());
}

double PortsTally::NoticesPerLine() const {
  return Lines() == 0 ? 0 : static_cast<double>(notices_) / static_cast<double>(Lines());
}

double PortsTally::KeepAlivesPerLine() const {
  return Lines() == 0 ? 0 : static_cast<double>(keepAlives_) / static_cast<double>(Lines());
}

void PrintPortsTable(std::ostream& out, std::size_t ports, const std::vector<PortsRow>& rows) {
  out << Header << '\n';
  for (const PortsRow& row : rows) out << Line(ports, row) << '\n';
}

void PrintPortsSummary(std::ostream& out, std::size_t ports, const std::vector<PortsRow>& rounds,
                       const std::vector<PortsRow>& kinds) {
  std::size_t roundCount = 0;
  // Rounds count from 1, so the highest number found is how many to list.
  for (const PortsRow& row : rounds) roundCount = std::max(roundCount, row.round);
  const auto ratios = [&](SenderKind top, SenderKind bottom) {
    // The rows in kinds are looked up under round 0, the mark for all rounds pooled, and those in
    // rounds under their own number.
    std::string text = Ratio(Median(kinds, top, 0), Median(kinds, bottom, 0)) + " (rounds:";
    for (std::size_t round = 1; round <= roundCount; ++round) {
      text += " " + Ratio(Median(rounds, top, round), Median(rounds, bottom, round));
    }
    return text + ")";
  };
  out << ports << " ports: tool/minimal " << ratios(SenderKind::Tool, SenderKind::Minimal)
      << ", tool+manager/tool " << ratios(SenderKind::ToolWithManager, SenderKind::Tool) << '\n';
}

}  // namespace zorvek::bench
