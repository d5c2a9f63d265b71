#pragma once

#include <time.h>

#include <string>
#include <string_view>
#include <vector>

namespace zorvek::vcalc {

// One line as the calculator saw it: its bytes up to and including the
// carriage return, and the arrival time of its first byte.
struct ReceivedLine {
  std::string bytes;
  timespec firstByte{};

  bool Ended() const { return !bytes.empty() && bytes.back() == '\r'; }
  // The body without its carriage return.
  std::string_view Text() const;
};

// Cuts bytes into lines at each CR, keeping only the line not yet ended,
// so that a run of hours holds no more than one line.
class LineCutter {
 public:
  // The lines this chunk ended; a new line starts at `arrival`.
  std::vector<ReceivedLine> Take(std::string_view chunk, const timespec& arrival);

  bool Waiting() const { return !open_.bytes.empty(); }
  const ReceivedLine& Open() const { return open_; }

 private:
  ReceivedLine open_;
};

}  // namespace zorvek::vcalc
