// How many lines a run sends: the one limit its settings make, and the one
// count of the lines sent against it, which the loop ends on and the status
// line, the service manager and the closing notes tell.
#pragma once

#include <cstdint>
#include <optional>

#include "base/RunSettings.h"

namespace zorvek {

struct LineCount {
  // None: no limit (a count of -1).
  std::optional<std::int32_t> limit;
  std::int64_t sent = 0;

  bool Reached() const { return limit && sent >= *limit; }
};

inline LineCount LineCountFor(const RunSettings& settings) {
  if (settings.IterationCount > 0) return {settings.IterationCount};
  return {};
}

}  // namespace zorvek
