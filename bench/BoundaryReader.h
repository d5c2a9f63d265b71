// Reads the calculator's side of the line and stamps the first byte of each
// line. Around every whole second it spins on non-blocking reads, so the
// stamp is within a read's duration of the byte becoming readable; between
// boundaries it sleeps in ppoll, where a stamp is only as good as the wake-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LineCutter.h"

namespace zorvek::bench {

struct StampedLine {
  std::string text;            // without its carriage return
  std::int64_t firstByteNs = 0;  // CLOCK_REALTIME
  bool ended = false;
};

struct SpinWindow {
  std::int64_t beforeNs = 2'000'000;
  std::int64_t afterNs = 8'000'000;
};

class BoundaryReader {
 public:
  BoundaryReader(int master, SpinWindow window) : master_(master), window_(window) {}

  // Reads until `count` lines have ended or the clock passes `untilNs`.
  void ReadLines(std::size_t count, std::int64_t untilNs);
  // Reads, spinning when near a boundary, until the clock passes `untilNs`.
  void ReadUntil(std::int64_t untilNs);

  std::size_t EndedLines() const { return lines_.size(); }
  // The ended lines, then one still waiting for its CR, if any.
  std::vector<StampedLine> Lines() const;

 private:
  bool InWindow(std::int64_t now) const;
  std::int64_t WindowStartAfter(std::int64_t now) const;
  void Step(std::int64_t untilNs);
  void SpinUntil(std::int64_t endNs);
  void SleepUntil(std::int64_t endNs);
  bool Take();
  void Append(const char* bytes, std::size_t size, std::int64_t stamp);

  int master_;
  SpinWindow window_;
  vcalc::LineCutter cutter_;
  std::vector<StampedLine> lines_;  // ended ones
};

}  // namespace zorvek::bench
