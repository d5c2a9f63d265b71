#pragma once

#include "timeofday/TimeText.h"

namespace zorvek {

// The next second's TimeText, made while the send loop waits, so that the
// pass that sends does no formatting between its clock reading and the write.
class PreparedTimeText {
 public:
  // Makes the text of the second after `wholeSecond`; after the last second
  // of the day that is midnight.
  void PrepareAfter(float wholeSecond);

  // The text of this reading: the prepared one when the reading falls in the
  // prepared second, otherwise made from the reading itself.
  TimeText For(float secondsOfDay) const;

 private:
  float second_ = -1.0f;
  TimeText text_;
};

}  // namespace zorvek
