/*
 * Watches all masters through one epoll descriptor and cuts each port's bytes into lines
 * separately. ReadUntil repeats Poll until the deadline, and Poll passes each ready port to Take
 * with a shared stamp. The port's index ties the event, the master, the cutter and the line list
 * together.
 */
#include "PortsReader.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "Nanoseconds.h"

namespace zorvek::bench {

PortsReader::PortsReader(const std::vector<int>& masters)
    : masters_(masters), epoll_(epoll_create1(EPOLL_CLOEXEC)), cutters_(masters.size()),
      lines_(masters.size()) {
  if (!epoll_.Valid()) throw std::system_error(errno, std::generic_category(), "epoll_create1");
  for (std::size_t port = 0; port < masters_.size(); ++port) {
    epoll_event watched{};
    watched.events = EPOLLIN;
    watched.data.u64 = port;
    if (epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, masters_[port], &watched) != 0) {
      throw std::system_error(errno, std::generic_category(), "epoll_ctl");
    }
  }
}

void PortsReader::ReadUntil(std::int64_t untilNs) {
  while (NowNs() < untilNs) Poll(untilNs);
}

void PortsReader::Poll(std::int64_t endNs) {
  std::array<epoll_event, 256> ready{};
  // The deadline may pass between the caller's check and this one, and a negative timeout is
  // invalid.
  const std::int64_t left = std::max<std::int64_t>(0, endNs - NowNs());
  const timespec timeout = Timespec(left);
  const int count = epoll_pwait2(epoll_.Get(), ready.data(), static_cast<int>(ready.size()), &timeout, nullptr);
  if (count <= 0) return;
  // Taken before the first read, so that time spent on earlier ports does not count against later
  // ones. Ports beyond the 256 returned stay ready for the next Poll.
  const std::int64_t stamp = NowNs();
  for (int i = 0; i < count; ++i) Take(static_cast<std::size_t>(ready[static_cast<std::size_t>(i)].data.u64), stamp);
}

void PortsReader::Take(std::size_t port, std::int64_t stamp) {
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(masters_[port], buffer, sizeof buffer);
    if (got <= 0) return;
    for (const vcalc::ReceivedLine& line :
         cutters_[port].Take({buffer, static_cast<std::size_t>(got)}, Timespec(stamp))) {
      lines_[port].push_back({std::string(line.Text()), Ns(line.firstByte), true});
    }
  }
}

}  // namespace zorvek::bench
