#pragma once

#include <time.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "CheckedLine.h"

namespace zorvek::vcalc {

struct OffsetSpread {
  double median = 0;
  double p90 = 0;
  double p99 = 0;
  double max = 0;
};

// Nearest-rank percentile of `sorted` (ascending, not empty); `fraction` in
// (0, 1]: the smallest value with at least that share of values at or below.
double Percentile(const std::vector<double>& sorted, double fraction);

// What the lines of one port add up to. Skipped and doubled seconds come
// from successive lines' arrival seconds: a gap of more than one second
// skips the seconds between, the same second twice doubles it.
class LineSummary {
 public:
  void Add(const CheckedLine& line);

  std::size_t Lines() const { return offsetsMs_.size(); }
  std::size_t Wrong() const { return wrong_; }
  std::size_t Skipped() const { return skipped_; }
  std::size_t Doubled() const { return doubled_; }
  // None before the first line.
  std::optional<OffsetSpread> Offsets() const;

 private:
  std::vector<double> offsetsMs_;
  std::optional<time_t> lastSecond_;
  std::size_t wrong_ = 0;
  std::size_t skipped_ = 0;
  std::size_t doubled_ = 0;
};

}  // namespace zorvek::vcalc
