#include "LineSummary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorvek::vcalc {
namespace {

// The offset in whole microseconds exactly as "%.3f" shows it in
// milliseconds, so that a figure read back from the counts prints the same.
std::size_t ShownMicroseconds(double ms) {
  if (!(ms > 0)) return 0;
  if (ms >= 1000) return 1000 * 1000;
  char text[16];
  (void)std::snprintf(text, sizeof text, "%.3f", ms);
  char* point = nullptr;
  const unsigned long whole = std::strtoul(text, &point, 10);
  const unsigned long fraction = std::strtoul(point + 1, nullptr, 10);
  return static_cast<std::size_t>(whole * 1000 + fraction);
}

}  // namespace

void OffsetCounts::Add(double ms) {
  const std::size_t us = ShownMicroseconds(ms);
  const std::size_t millisecond = us / PerMillisecond;
  std::vector<std::size_t>& micro = perMicrosecond_.at(millisecond);
  if (micro.empty()) micro.resize(PerMillisecond);
  ++micro[us % PerMillisecond];
  ++perMillisecond_.at(millisecond);
  ++count_;
}

double OffsetCounts::Percentile(double fraction) const {
  // The slack keeps a product such as 0.9 * 10 from rounding up a rank.
  const double rank = std::ceil(fraction * static_cast<double>(count_) - 1e-9);
  std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  if (index >= count_) index = count_ - 1;
  std::size_t millisecond = 0;
  while (index >= perMillisecond_.at(millisecond)) index -= perMillisecond_.at(millisecond++);
  const std::vector<std::size_t>& micro = perMicrosecond_.at(millisecond);
  std::size_t us = 0;
  while (index >= micro.at(us)) index -= micro.at(us++);
  return static_cast<double>(millisecond * PerMillisecond + us) / 1000.0;
}

std::size_t OffsetCounts::CountersHeld() const {
  std::size_t held = perMillisecond_.size();
  for (const std::vector<std::size_t>& micro : perMicrosecond_) held += micro.size();
  return held;
}

void LineSummary::Add(const CheckedLine& line) {
  offsets_.Add(line.offsetMs);
  if (line.verdict != Verdict::Ok) ++wrong_;
  const time_t second = line.arrival.tv_sec;
  const time_t gap = lastSecond_ ? second - *lastSecond_ : QuietBetweenRuns + 1;
  lastSecond_ = second;
  if (gap > QuietBetweenRuns) {
    ++runs_;
    return;
  }
  // A clock stepped back is neither: the seconds did not go missing.
  if (gap == 0) ++doubled_;
  if (gap > 1) skipped_ += static_cast<std::size_t>(gap - 1);
}

std::optional<OffsetSpread> LineSummary::Offsets() const {
  if (offsets_.Count() == 0) return std::nullopt;
  return OffsetSpread{offsets_.Percentile(0.5), offsets_.Percentile(0.9), offsets_.Percentile(0.99),
                      offsets_.Percentile(1.0)};
}

}  // namespace zorvek::vcalc
