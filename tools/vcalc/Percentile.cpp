#include "Percentile.h"

#include <cmath>
#include <cstddef>

namespace zorvek::vcalc {

double Percentile(const std::vector<double>& sorted, double fraction) {
  // The slack keeps a product such as 0.9 * 10 from rounding up a rank.
  const double rank = std::ceil(fraction * static_cast<double>(sorted.size()) - 1e-9);
  const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return sorted[index < sorted.size() ? index : sorted.size() - 1];
}

}  // namespace zorvek::vcalc
