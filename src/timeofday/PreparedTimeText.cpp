/*
 * Holds one second's text made ahead, and formats on demand for a reading in any other second.
 */
#include "timeofday/PreparedTimeText.h"

#include "timeofday/SecondsOfDay.h"

namespace zorvek {
namespace {

constexpr float SecondsPerDay = 86400.0f;

}  // namespace

void PreparedTimeText::PrepareAfter(float wholeSecond) {
  float next = wholeSecond + 1.0f;
  if (next >= SecondsPerDay) next = 0.0f;
  // Already prepared: repeated calls within one second format nothing.
  if (next == second_) return;
  second_ = next;
  text_ = MakeTimeText(next);
}

TimeText PreparedTimeText::For(float secondsOfDay) const {
  // Until the first PrepareAfter second_ is -1, which no reading from 0 up matches.
  if (WholePart(secondsOfDay) == second_) return text_;
  return MakeTimeText(secondsOfDay);
}

}  // namespace zorvek
