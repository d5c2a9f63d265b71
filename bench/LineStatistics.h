// What the calculator saw, judged against the clock it was read by.
#pragma once

#include <cstddef>
#include <vector>

#include "BoundaryReader.h"
#include "LineSummary.h"

namespace zorvek::bench {

struct LineFigures {
  std::size_t lines = 0;       // ended lines
  vcalc::OffsetSpread offset;  // ms of each first byte after its whole second
  std::size_t wrong = 0;       // text not that of the second it arrived in
  std::size_t skipped = 0;     // seconds between two lines that got none
  std::size_t doubled = 0;     // lines arriving in the second of the one before
};

LineFigures JudgeLines(const std::vector<StampedLine>& lines);

}  // namespace zorvek::bench
