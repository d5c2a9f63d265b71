/*
 * Cuts incoming bytes at each carriage return, which stays in its line, and stamps a line with the
 * arrival of the chunk that began it.
 */
#include "LineAssembler.h"

#include <utility>

namespace zorvek::monitor {

std::vector<vcalc::ReceivedLine> LineAssembler::Take(std::string_view chunk, const timespec& arrival) {
  std::vector<vcalc::ReceivedLine> ended;
  for (const char c : chunk) {
    if (open_.bytes.empty()) open_.firstByte = arrival;
    open_.bytes += c;
    if (c == '\r') ended.push_back(std::exchange(open_, vcalc::ReceivedLine{}));
  }
  return ended;
}

}  // namespace zorvek::monitor
