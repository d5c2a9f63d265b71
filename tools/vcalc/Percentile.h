#pragma once

#include <vector>

namespace zorvek::vcalc {

// Nearest-rank percentile of `sorted` (ascending, not empty); `fraction` in
// (0, 1]: the smallest value with at least that share of values at or below.
double Percentile(const std::vector<double>& sorted, double fraction);

}  // namespace zorvek::vcalc
