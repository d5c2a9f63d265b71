#include "LineStatistics.h"

#include <algorithm>
#include <cmath>

#include "ExpectedTimeText.h"
#include "RealTime.h"

namespace zorvek::bench {

double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const double rank = std::ceil(fraction * static_cast<double>(sorted.size()));
  const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return sorted[std::min(index, sorted.size() - 1)];
}

LineFigures JudgeLines(const std::vector<StampedLine>& lines) {
  LineFigures figures;
  std::vector<double> offsets;
  bool haveSecond = false;
  std::int64_t lastSecond = 0;
  for (const StampedLine& line : lines) {
    if (!line.ended) continue;
    ++figures.lines;
    const std::int64_t second = line.firstByteNs / NsPerSecond;
    offsets.push_back(static_cast<double>(line.firstByteNs % NsPerSecond) / 1e6);
    if (line.text != vcalc::ExpectedTimeTextAt(Timespec(line.firstByteNs))) ++figures.wrong;
    if (haveSecond) {
      if (second == lastSecond) ++figures.doubled;
      if (second > lastSecond + 1) figures.skipped += static_cast<std::size_t>(second - lastSecond - 1);
    }
    haveSecond = true;
    lastSecond = second;
  }
  std::sort(offsets.begin(), offsets.end());
  figures.offset = {Percentile(offsets, 0.5), Percentile(offsets, 0.9), Percentile(offsets, 0.99),
                    offsets.empty() ? 0 : offsets.back()};
  return figures;
}

}  // namespace zorvek::bench
