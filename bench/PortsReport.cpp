#include "PortsReport.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "CheckedLine.h"
#include "Nanoseconds.h"

namespace zorvek::bench {
namespace {

constexpr const char* Header =
    "ports  sched  kind          round  load1  lines  median_ms  p90_ms  p99_ms  max_ms  cpu_%/port  cpu_us/line  "
    "steady_us/line  wrong  skipped  doubled  notices/line  watchdog/line  bad_exits";

constexpr const char* SummaryHeader =
    "ports  sched  kind          load1      median_ms  p90_ms  cpu_%/port  against  median_x  p90_x  cpu_x  "
    "median_x by round";

std::string RoundName(std::size_t round) { return round == 0 ? "all" : std::to_string(round); }

std::string SchedName(int fifoPriority) { return fifoPriority > 0 ? "fifo" + std::to_string(fifoPriority) : "other"; }

std::string Line(const PortsRow& row) {
  const PortsTally& t = row.tally;
  char text[320];
  std::snprintf(text, sizeof text,
                "%5zu  %-5s  %-12s  %5s  %5.1f  %5zu  %9.3f  %6.3f  %6.3f  %6.3f  %10.4f  %11.1f  %14.1f  %5zu  %7zu  "
                "%7zu  %12.2f  %13.2f  %9zu",
                row.ports, SchedName(row.fifoPriority).c_str(), KindName(row.kind), RoundName(row.round).c_str(),
                t.MostLoad(), t.Lines(), t.Percentile(0.5), t.Percentile(0.9), t.Percentile(0.99), t.Percentile(1.0),
                t.SteadyPercentPerPort(), t.CpuUsPerLine(), t.SteadyUsPerLine(), t.Wrong(), t.Skipped(), t.Doubled(),
                t.NoticesPerLine(), t.KeepAlivesPerLine(), t.BadExits());
  return text;
}

const PortsRow* Find(const std::vector<PortsRow>& rows, const PortsRow& like, SenderKind kind, std::size_t round) {
  for (const PortsRow& row : rows) {
    if (row.ports == like.ports && row.fifoPriority == like.fifoPriority && row.kind == kind && row.round == round) {
      return &row;
    }
  }
  return nullptr;
}

std::string Ratio(double numerator, double denominator) {
  // A median of 0 also stands for no lines at all, so no ratio is made of it. Otherwise 0.3 over
  // 0.2 prints as "1.50x".
  if (denominator <= 0 || numerator <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", numerator / denominator);
  return text;
}

std::string MedianRatio(const PortsRow* top, const PortsRow* bottom) {
  if (top == nullptr || bottom == nullptr) return "-";
  return Ratio(top->tally.Percentile(0.5), bottom->tally.Percentile(0.5));
}

// The tool is held against the minimal sender, the tool with a manager
// against the tool alone.
std::optional<SenderKind> Reference(SenderKind kind) {
  switch (kind) {
    case SenderKind::Minimal:
      return std::nullopt;
    case SenderKind::Tool:
      return SenderKind::Minimal;
    case SenderKind::ToolWithManager:
      return SenderKind::Tool;
  }
  return std::nullopt;
}

std::string SummaryLine(const std::vector<PortsRow>& rows, const PortsRow& row) {
  const PortsTally& t = row.tally;
  char load[32];
  std::snprintf(load, sizeof load, "%.1f-%.1f", t.LeastLoad(), t.MostLoad());
  char text[320];
  std::snprintf(text, sizeof text, "%5zu  %-5s  %-12s  %-9s  %9.3f  %6.3f  %10.4f", row.ports,
                SchedName(row.fifoPriority).c_str(), KindName(row.kind), load, t.Percentile(0.5), t.Percentile(0.9),
                t.SteadyPercentPerPort());
  std::string line = text;
  const std::optional<SenderKind> reference = Reference(row.kind);
  const PortsRow* against = reference ? Find(rows, row, *reference, 0) : nullptr;
  if (against == nullptr) return line;
  const PortsTally& a = against->tally;
  std::snprintf(text, sizeof text, "  %-7s  %8s  %5s  %5s ", KindName(*reference),
                Ratio(t.Percentile(0.5), a.Percentile(0.5)).c_str(), Ratio(t.Percentile(0.9), a.Percentile(0.9)).c_str(),
                Ratio(t.SteadyPercentPerPort(), a.SteadyPercentPerPort()).c_str());
  line += text;
  for (std::size_t round = 1; Find(rows, row, row.kind, round) != nullptr; ++round) {
    line += " " + MedianRatio(Find(rows, row, row.kind, round), Find(rows, row, *reference, round));
  }
  return line;
}

}  // namespace

void PortsTally::Add(const PortsOutcome& outcome) {
  for (const std::vector<StampedLine>& port : outcome.lines) {
    vcalc::LineSummary summary;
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
      skipped_ += static_cast<std::size_t>(outcome.lastSecond - outcome.firstSecond + 1);
    } else {
      skipped_ += static_cast<std::size_t>((first - outcome.firstSecond) + (outcome.lastSecond - last));
    }
  }
  cpuNs_ += outcome.cpuNs;
  steadyNs_ += outcome.steadyNs;
  portNs_ += static_cast<double>(outcome.lines.size()) * static_cast<double>(outcome.measuredNs);
  leastLoad_ = runs_ == 0 ? outcome.loadAverage : std::min(leastLoad_, outcome.loadAverage);
  mostLoad_ = runs_ == 0 ? outcome.loadAverage : std::max(mostLoad_, outcome.loadAverage);
  ++runs_;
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

double PortsTally::SteadyPercentPerPort() const {
  return portNs_ <= 0 ? 0 : 100.0 * static_cast<double>(steadyNs_) / portNs_;
}

double PortsTally::NoticesPerLine() const {
  return Lines() == 0 ? 0 : static_cast<double>(notices_) / static_cast<double>(Lines());
}

double PortsTally::KeepAlivesPerLine() const {
  return Lines() == 0 ? 0 : static_cast<double>(keepAlives_) / static_cast<double>(Lines());
}

void PrintPortsTable(std::ostream& out, const std::vector<PortsRow>& rows) {
  out << Header << '\n';
  for (const PortsRow& row : rows) out << Line(row) << '\n';
}

void PrintPortsSummary(std::ostream& out, const std::vector<PortsRow>& rows) {
  out << SummaryHeader << '\n';
  for (const PortsRow& row : rows) {
    if (row.round == 0) out << SummaryLine(rows, row) << '\n';
  }
}

}  // namespace zorvek::bench
