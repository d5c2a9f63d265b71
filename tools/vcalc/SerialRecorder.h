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

// Everything that arrived on one serial line, cut into lines at each CR.
class SerialRecorder {
 public:
  // Returns how many lines this chunk ended.
  std::size_t Take(std::string_view chunk, const timespec& arrival);

  const std::string& Bytes() const { return bytes_; }
  // Ended lines, then a last one still waiting for its CR, if any.
  const std::vector<ReceivedLine>& Lines() const { return lines_; }
  std::size_t EndedLines() const;

 private:
  std::string bytes_;
  std::vector<ReceivedLine> lines_;
};

}  // namespace zorvek::vcalc
