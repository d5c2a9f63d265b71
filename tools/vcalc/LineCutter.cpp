#include "LineCutter.h"

#include <utility>

namespace zorvek::vcalc {

std::string_view ReceivedLine::Text() const {
  std::string_view text = bytes;
  if (Ended()) text.remove_suffix(1);
  return text;
}

std::vector<ReceivedLine> LineCutter::Take(std::string_view chunk, const timespec& arrival) {
  std::vector<ReceivedLine> ended;
  for (const char c : chunk) {
    if (open_.bytes.empty()) open_.firstByte = arrival;
    open_.bytes += c;
    if (c == '\r') ended.push_back(std::exchange(open_, ReceivedLine{}));
  }
  return ended;
}

}  // namespace zorvek::vcalc
