#include "LineSummary.h"

#include <algorithm>

#include "Percentile.h"

namespace zorvek::vcalc {

void LineSummary::Add(const CheckedLine& line) {
  offsetsMs_.push_back(line.offsetMs);
  if (line.verdict != Verdict::Ok) ++wrong_;
  const time_t second = line.arrival.tv_sec;
  if (lastSecond_) {
    // A clock stepped back is neither: the seconds did not go missing.
    const time_t gap = second - *lastSecond_;
    if (gap == 0) ++doubled_;
    if (gap > 1) skipped_ += static_cast<std::size_t>(gap - 1);
  }
  lastSecond_ = second;
}

std::optional<OffsetSpread> LineSummary::Offsets() const {
  if (offsetsMs_.empty()) return std::nullopt;
  std::vector<double> sorted = offsetsMs_;
  std::sort(sorted.begin(), sorted.end());
  return OffsetSpread{Percentile(sorted, 0.5), Percentile(sorted, 0.9), Percentile(sorted, 0.99), sorted.back()};
}

}  // namespace zorvek::vcalc
