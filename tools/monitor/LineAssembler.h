#pragma once

#include <time.h>

#include <string_view>
#include <vector>

#include "SerialRecorder.h"

namespace zorvek::monitor {

// Cuts bytes into lines at each CR, keeping only the line not yet ended,
// so that a run of hours holds no more than one line.
class LineAssembler {
 public:
  // The lines this chunk ended; a new line starts at `arrival`.
  std::vector<vcalc::ReceivedLine> Take(std::string_view chunk, const timespec& arrival);

  bool Waiting() const { return !open_.bytes.empty(); }
  const vcalc::ReceivedLine& Open() const { return open_; }

 private:
  vcalc::ReceivedLine open_;
};

}  // namespace zorvek::monitor
