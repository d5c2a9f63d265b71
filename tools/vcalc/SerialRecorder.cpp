#include "SerialRecorder.h"

namespace zorvek::vcalc {

std::string_view ReceivedLine::Text() const {
  std::string_view text = bytes;
  if (Ended()) text.remove_suffix(1);
  return text;
}

std::size_t SerialRecorder::Take(std::string_view chunk, const timespec& arrival) {
  bytes_ += chunk;
  std::size_t ended = 0;
  for (const char c : chunk) {
    if (lines_.empty() || lines_.back().Ended()) lines_.push_back(ReceivedLine{{}, arrival});
    lines_.back().bytes += c;
    if (c == '\r') ++ended;
  }
  return ended;
}

std::size_t SerialRecorder::EndedLines() const {
  std::size_t count = 0;
  for (const ReceivedLine& line : lines_) count += line.Ended() ? 1u : 0u;
  return count;
}

}  // namespace zorvek::vcalc
