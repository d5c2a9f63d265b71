/*
 * Reads one pty master by alternating two ways of waiting, chosen afresh in Step from where the
 * clock stands within its second. SpinUntil and SleepUntil both end in Take, which empties the
 * descriptor and hands each chunk with its stamp to the cutter. Lines the cutter completes collect
 * in lines_, whose size is what ReadLines waits on.
 */
#include "BoundaryReader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "Nanoseconds.h"

namespace zorvek::bench {

void BoundaryReader::ReadLines(std::size_t count, std::int64_t untilNs) {
  while (EndedLines() < count && NowNs() < untilNs) Step(untilNs);
}

void BoundaryReader::ReadUntil(std::int64_t untilNs) {
  while (NowNs() < untilNs) Step(untilNs);
}

std::vector<StampedLine> BoundaryReader::Lines() const {
  std::vector<StampedLine> lines = lines_;
  if (cutter_.Waiting()) lines.push_back({cutter_.Open().bytes, Ns(cutter_.Open().firstByte), false});
  return lines;
}

bool BoundaryReader::InWindow(std::int64_t now) const {
  const std::int64_t intoSecond = now % NsPerSecond;
  return intoSecond < window_.afterNs || intoSecond >= NsPerSecond - window_.beforeNs;
}

std::int64_t BoundaryReader::WindowStartAfter(std::int64_t now) const {
  return (now / NsPerSecond + 1) * NsPerSecond - window_.beforeNs;
}

void BoundaryReader::Step(std::int64_t untilNs) {
  const std::int64_t now = NowNs();
  if (InWindow(now)) {
    // Adding beforeNs makes both sides of a boundary give the same one: with 2 ms before, 9.999 s
    // and 10.005 s both yield 10 s, and the spin ends at 10 s plus afterNs.
    const std::int64_t nextBoundary = (now + window_.beforeNs) / NsPerSecond * NsPerSecond;
    SpinUntil(std::min(untilNs, nextBoundary + window_.afterNs));
  } else {
    SleepUntil(std::min(untilNs, WindowStartAfter(now)));
  }
}

void BoundaryReader::SpinUntil(std::int64_t endNs) {
  while (NowNs() < endNs) Take();
}

void BoundaryReader::SleepUntil(std::int64_t endNs) {
  for (;;) {
    // ppoll returns early on data or a signal, so the time left is worked out again on each pass;
    // a negative timeout would be refused.
    const std::int64_t left = endNs - NowNs();
    if (left <= 0) return;
    pollfd p{master_, POLLIN, 0};
    const timespec timeout = Timespec(left);
    if (ppoll(&p, 1, &timeout, nullptr) > 0) Take();
  }
}

bool BoundaryReader::Take() {
  char buffer[256];
  bool any = false;
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return any;
    Append(buffer, static_cast<std::size_t>(got), NowNs());
    any = true;
  }
}

void BoundaryReader::Append(const char* bytes, std::size_t size, std::int64_t stamp) {
  for (const vcalc::ReceivedLine& line : cutter_.Take({bytes, size}, Timespec(stamp))) {
    lines_.push_back({std::string(line.Text()), Ns(line.firstByte), true});
  }
}

}  // namespace zorvek::bench
