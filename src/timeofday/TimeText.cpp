#include "timeofday/TimeText.h"

#include <algorithm>
#include <string>

#include "timeofday/FormatSingle.h"
#include "timeofday/SecondsOfDay.h"

namespace zorvek {

TimeText MakeTimeText(float secondsOfDay) {
  // The fields come from the reading's own whole second by integer
  // arithmetic: dividing the single by 3600 and 60 loses the second for
  // about half of all readings that fall exactly on it.
  const int whole = static_cast<int>(WholePart(secondsOfDay));
  const int hours = whole / 3600;
  const int minutes = whole / 60 % 60;
  const int seconds = whole % 60;
  const float hmsValue = static_cast<float>(hours * 10000 + minutes * 100 + seconds) / 10000.0f;

  std::string text;
  if (hmsValue == 0.0f) {
    text = " .000000";
  } else {
    text = FormatSingle(hmsValue);
    if (text.find('.') == std::string::npos) text += '.';
    text += "0000";
  }
  TimeText out;
  out.length = std::min(text.size(), out.chars.size());
  std::copy_n(text.begin(), out.length, out.chars.begin());
  return out;
}

}  // namespace zorvek
