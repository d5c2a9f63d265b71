#include "LineSummary.h"

#include <algorithm>
#include <cmath>

namespace zorvek::vcalc {

double Percentile(const std::vector<double>& sorted, double fraction) {
  // The slack keeps a product such as 0.9 * 10 from rounding up a rank.
  const double rank = std::ceil(fraction * static_cast<double>(sorted.size()) - 1e-9);
  const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return sorted[index < sorted.size() ? index : sorted.size() - 1];
}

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
