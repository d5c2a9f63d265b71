#pragma once

#include <time.h>

#include <string>

#include "SerialRecorder.h"

namespace zorvek::vcalc {

enum class Verdict {
  Ok,
  WrongSecond,
  Unended,  // no carriage return at its end
  TooLong   // longer than any time line
};

// One received line judged against the second it arrived in.
struct CheckedLine {
  std::string bytes;
  timespec arrival{};
  double offsetMs = 0;  // after the whole second of `arrival`
  Verdict verdict = Verdict::Ok;
  std::string expected;  // the text that second calls for
  bool cut = false;      // `bytes` are the first of a longer line
};

CheckedLine CheckLine(const ReceivedLine& line);

}  // namespace zorvek::vcalc
