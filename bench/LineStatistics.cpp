#include "LineStatistics.h"

#include "CheckedLine.h"
#include "Nanoseconds.h"

namespace zorvek::bench {

// The same judgement as the monitor's, on the benchmark's finer stamps.
LineFigures JudgeLines(const std::vector<StampedLine>& lines) {
  vcalc::LineSummary summary;
  for (const StampedLine& line : lines) {
    if (!line.ended) continue;
    summary.Add(vcalc::CheckLine({line.text + '\r', Timespec(line.firstByteNs)}));
  }
  LineFigures figures;
  figures.lines = summary.Lines();
  figures.wrong = summary.Wrong();
  figures.skipped = summary.Skipped();
  figures.doubled = summary.Doubled();
  figures.offset = summary.Offsets().value_or(vcalc::OffsetSpread{});
  return figures;
}

}  // namespace zorvek::bench
