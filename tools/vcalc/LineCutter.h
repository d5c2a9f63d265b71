#pragma once

#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::vcalc {

// One line as the calculator saw it: its bytes up to and including the
// carriage return, and the arrival time of its first byte.
struct ReceivedLine {
  std::string bytes;
  timespec firstByte{};
  // It ran on past the most a line keeps: `bytes` are its first ones, and
  // the rest of it, up to its CR, was dropped.
  bool cut = false;

  bool Ended() const { return !bytes.empty() && bytes.back() == '\r'; }
  // The body without its carriage return.
  std::string_view Text() const;
};

// Cuts bytes into lines at each CR, keeping only the line not yet ended,
// and of that no more than KeptBytes, so that a run of months holds no more
// than one short line whatever arrives.
class LineCutter {
 public:
  // Far more than the longest time line and its CR (9 bytes), and enough to
  // show what a wrong line held. A line that reaches it without a CR ends
  // there, cut.
  static constexpr std::size_t KeptBytes = 64;

  // The lines this chunk ended; a new line starts at `arrival`.
  std::vector<ReceivedLine> Take(std::string_view chunk, const timespec& arrival);

  bool Waiting() const { return !open_.bytes.empty(); }
  const ReceivedLine& Open() const { return open_; }

 private:
  ReceivedLine open_;
  bool dropping_ = false;  // the rest of a cut line, up to its CR
};

}  // namespace zorvek::vcalc
