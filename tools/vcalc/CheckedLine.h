#pragma once

#include <time.h>

#include <string>

#include "SerialRecorder.h"

namespace zorvek::vcalc {

enum class Verdict { Ok, WrongSecond, Unended };

// One received line judged against the second it arrived in.
struct CheckedLine {
  std::string bytes;
  timespec arrival{};
  double offsetMs = 0;  // after the whole second of `arrival`
  Verdict verdict = Verdict::Ok;
  std::string expected;  // the text that second calls for
};

CheckedLine CheckLine(const ReceivedLine& line);

}  // namespace zorvek::vcalc
