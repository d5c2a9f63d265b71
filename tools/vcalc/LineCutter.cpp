/*
 * Cuts a byte stream into lines; the unfinished line and the dropping state outlive each call, so
 * a line may span several chunks.
 */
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
    if (dropping_) {
      dropping_ = c != '\r';
      continue;
    }
    if (open_.bytes.empty()) open_.firstByte = arrival;
    open_.bytes += c;
    // Tested before the length, so a CR arriving as byte 64 ends a whole line, not a cut one.
    if (c == '\r') {
      ended.push_back(std::exchange(open_, ReceivedLine{}));
    } else if (open_.bytes.size() == KeptBytes) {
      open_.cut = true;
      ended.push_back(std::exchange(open_, ReceivedLine{}));
      dropping_ = true;
    }
  }
  return ended;
}

}  // namespace zorvek::vcalc
