// Reads the calculator's side of many lines at once and stamps the first
// byte of each line, as BoundaryReader does for one: around every whole
// second it spins on a non-blocking epoll_wait, and every line made ready
// by the same wait gets the stamp of its return.
#pragma once

#include <cstdint>
#include <vector>

#include "BoundaryReader.h"
#include "LineCutter.h"
#include "platform/linux/OwnedDescriptor.h"

namespace zorvek::bench {

class PortsReader {
 public:
  PortsReader(const std::vector<int>& masters, SpinWindow window);

  void ReadUntil(std::int64_t untilNs);
  // Each port's ended lines, in the order of the masters.
  const std::vector<std::vector<StampedLine>>& Lines() const { return lines_; }

 private:
  bool InWindow(std::int64_t now) const;
  // Waits at most until `endNs` (not at all when it is now), then reads
  // every master that is ready.
  void Poll(std::int64_t endNs);
  void Take(std::size_t port, std::int64_t stamp);

  std::vector<int> masters_;
  SpinWindow window_;
  linux_platform::OwnedDescriptor epoll_;
  std::vector<vcalc::LineCutter> cutters_;
  std::vector<std::vector<StampedLine>> lines_;
};

}  // namespace zorvek::bench
