/*
 * Keeps one line's raw bytes and its cut lines in step.
 */
#include "SerialRecorder.h"

#include <iterator>

namespace zorvek::vcalc {

std::size_t SerialRecorder::Take(std::string_view chunk, const timespec& arrival) {
  bytes_ += chunk;
  // At most one entry lies beyond ended_; it is removed here because the cutter returns that line
  // again, ended or still open.
  if (lines_.size() > ended_) lines_.pop_back();  // the cutter's open line, shown until it ends
  std::vector<ReceivedLine> ended = cutter_.Take(chunk, arrival);
  lines_.insert(lines_.end(), std::make_move_iterator(ended.begin()), std::make_move_iterator(ended.end()));
  ended_ += ended.size();
  if (cutter_.Waiting()) lines_.push_back(cutter_.Open());
  return ended.size();
}

}  // namespace zorvek::vcalc
