#pragma once

#include <time.h>

#include <array>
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

// Offsets after the whole second, counted per microsecond, the resolution
// they are shown with: the memory stays within a fixed bound however long
// the run, and the figures are those that keeping every offset would give.
class OffsetCounts {
 public:
  // `ms` from 0 to 1000; one outside counts as the nearer end.
  void Add(double ms);
  std::size_t Count() const { return count_; }
  // Nearest rank: the smallest offset with at least `fraction` (in (0, 1])
  // of the offsets at or below it. Count() must not be 0.
  double Percentile(double fraction) const;
  // How many counters are held: bounded by the range of the offsets, not
  // by how many there are.
  std::size_t CountersHeld() const;

 private:
  static constexpr std::size_t PerMillisecond = 1000;
  // 0 to 999 ms, and the last for 1000.000 ms itself.
  static constexpr std::size_t Milliseconds = 1001;
  std::array<std::size_t, Milliseconds> perMillisecond_{};
  // Each millisecond's microseconds, held once one of them is counted.
  std::array<std::vector<std::size_t>, Milliseconds> perMicrosecond_;
  std::size_t count_ = 0;
};

// What the lines of one port add up to. Skipped and doubled seconds come
// from successive lines' arrival seconds: a gap of more than one second
// skips the seconds between, the same second twice doubles it. A checker
// left listening hears several runs; the quiet time between them is no
// skipped second.
class LineSummary {
 public:
  // Lines further apart than this belong to runs of their own.
  static constexpr time_t QuietBetweenRuns = 5;

  void Add(const CheckedLine& line);

  std::size_t Lines() const { return offsets_.Count(); }
  std::size_t Runs() const { return runs_; }
  std::size_t Wrong() const { return wrong_; }
  std::size_t Skipped() const { return skipped_; }
  std::size_t Doubled() const { return doubled_; }
  // None before the first line.
  std::optional<OffsetSpread> Offsets() const;
  const OffsetCounts& Counts() const { return offsets_; }

 private:
  OffsetCounts offsets_;
  std::optional<time_t> lastSecond_;
  std::size_t wrong_ = 0;
  std::size_t skipped_ = 0;
  std::size_t doubled_ = 0;
  std::size_t runs_ = 0;
};

}  // namespace zorvek::vcalc
