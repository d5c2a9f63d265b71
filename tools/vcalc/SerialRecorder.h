#pragma once

#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "LineCutter.h"

namespace zorvek::vcalc {

// Everything that arrived on one serial line, cut into lines at each CR.
class SerialRecorder {
 public:
  // Returns how many lines this chunk ended.
  std::size_t Take(std::string_view chunk, const timespec& arrival);

  const std::string& Bytes() const { return bytes_; }
  // Ended lines, then a last one still waiting for its CR, if any.
  const std::vector<ReceivedLine>& Lines() const { return lines_; }
  std::size_t EndedLines() const { return ended_; }

 private:
  std::string bytes_;
  LineCutter cutter_;
  std::vector<ReceivedLine> lines_;
  std::size_t ended_ = 0;
};

}  // namespace zorvek::vcalc
