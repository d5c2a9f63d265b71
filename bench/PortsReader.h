// Reads the calculator's side of many lines at once and stamps the first
// byte of each line: every line made readable by one epoll_wait gets the
// stamp of its return. Unlike BoundaryReader it never spins: the kernel's
// worker that carries a pty's bytes to its master may be waiting on the
// reader's processor, and with many ports their lines would pile up at
// the end of each spin.
#pragma once

#include <cstdint>
#include <vector>

#include "BoundaryReader.h"
#include "LineCutter.h"
#include "platform/linux/Files.h"

namespace zorvek::bench {

class PortsReader {
 public:
  explicit PortsReader(const std::vector<int>& masters);

  void ReadUntil(std::int64_t untilNs);
  // Each port's ended lines, in the order of the masters.
  const std::vector<std::vector<StampedLine>>& Lines() const { return lines_; }

 private:
  // Waits at most until `endNs`, then reads every master that is ready.
  void Poll(std::int64_t endNs);
  void Take(std::size_t port, std::int64_t stamp);

  std::vector<int> masters_;
  linux_platform::OwnedDescriptor epoll_;
  std::vector<vcalc::LineCutter> cutters_;
  std::vector<std::vector<StampedLine>> lines_;
};

}  // namespace zorvek::bench
