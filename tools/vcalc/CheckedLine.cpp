/*
 * Judges a received line by comparing its text with the one expected for the second its first byte
 * arrived in.
 */
#include "CheckedLine.h"

#include "ExpectedTimeText.h"

namespace zorvek::vcalc {

CheckedLine CheckLine(const ReceivedLine& line) {
  CheckedLine checked;
  checked.bytes = line.bytes;
  checked.arrival = line.firstByte;
  checked.offsetMs = static_cast<double>(line.firstByte.tv_nsec) / 1e6;
  checked.expected = ExpectedTimeTextAt(line.firstByte);
  checked.cut = line.cut;
  // Tested first because a cut line has no carriage return either and would otherwise count as
  // Unended.
  if (line.cut) {
    checked.verdict = Verdict::TooLong;
  } else if (!line.Ended()) {
    checked.verdict = Verdict::Unended;
  } else if (line.Text().size() > LongestTimeText) {
    checked.verdict = Verdict::TooLong;
  } else if (line.Text() != checked.expected) {
    checked.verdict = Verdict::WrongSecond;
  }
  return checked;
}

}  // namespace zorvek::vcalc
