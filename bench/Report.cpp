/*
 * Turns finished rows and stamped lines into text on a stream the caller chooses. PrintTable pads
 * its columns for reading and WriteCsv writes the same figures, some with more decimals, separated
 * by commas. DumpLines shows the raw lines behind the figures. Nothing is kept between calls.
 */
#include "Report.h"

#include <cstdio>

namespace zorvek::bench {
namespace {

// The column widths are spelled out again in Line's format, so a change to one needs the same
// change in the other.
constexpr const char* Header =
    "load  sched   speed  lines  median_ms  p90_ms  p99_ms  max_ms  cpu_us/line  cpu_%  wall_s  wrong  "
    "skipped  doubled  stop_ms  exit";

// Formats one row without its line end, which PrintTable adds.
std::string Line(const ReportRow& r) {
  char text[256];
  const vcalc::OffsetSpread& o = r.figures.offset;
  std::snprintf(text, sizeof text,
                "%-4s  %-6s  %5d  %5zu  %9.3f  %6.3f  %6.3f  %6.3f  %11.1f  %5.3f  %6.1f  %5zu  %7zu  %7zu  "
                "%7.1f  %s",
                r.load.c_str(), r.sched.c_str(), r.speed, r.figures.lines, o.median, o.p90, o.p99, o.max,
                r.cpuUsPerLine, r.cpuPercent, r.wallSeconds, r.figures.wrong, r.figures.skipped,
                r.figures.doubled, r.stopMs, r.exitedCleanly ? "0" : "bad");
  return text;
}

}  // namespace

void PrintTable(std::ostream& out, const std::vector<ReportRow>& rows) {
  out << Header << '\n';
  for (const ReportRow& row : rows) out << Line(row) << '\n';
}

void DumpLines(std::ostream& out, const std::vector<StampedLine>& lines) {
  for (const StampedLine& line : lines) {
    char text[96];
    // The remainder is padded to nine digits, so 5000000042 ns prints as 5.000000042 and not as
    // 5.42.
    std::snprintf(text, sizeof text, "%lld.%09lld  \"%s\"%s\n",
                  static_cast<long long>(line.firstByteNs / 1'000'000'000),
                  static_cast<long long>(line.firstByteNs % 1'000'000'000), line.text.c_str(),
                  line.ended ? "" : " (no CR)");
    out << text;
  }
}

void WriteCsv(std::ostream& out, const std::vector<ReportRow>& rows) {
  out << "load,sched,speed,lines,median_ms,p90_ms,p99_ms,max_ms,cpu_us_per_line,cpu_percent,wall_s,"
         "wrong,skipped,doubled,stop_ms,exit_ok\n";
  for (const ReportRow& r : rows) {
    const vcalc::OffsetSpread& o = r.figures.offset;
    char text[256];
    // The last column is 1 for a clean exit, whereas the table shows "0" for the same case.
    std::snprintf(text, sizeof text, "%s,%s,%d,%zu,%.3f,%.3f,%.3f,%.3f,%.2f,%.4f,%.2f,%zu,%zu,%zu,%.2f,%d\n",
                  r.load.c_str(), r.sched.c_str(), r.speed, r.figures.lines, o.median, o.p90, o.p99, o.max,
                  r.cpuUsPerLine, r.cpuPercent, r.wallSeconds, r.figures.wrong, r.figures.skipped,
                  r.figures.doubled, r.stopMs, r.exitedCleanly ? 1 : 0);
    out << text;
  }
}

}  // namespace zorvek::bench
