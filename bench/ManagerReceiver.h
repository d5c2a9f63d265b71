// The service manager's end of NOTIFY_SOCKET as the tool meets it under a
// manager: a datagram socket with credentials passed and a receive queue
// of 512 (systemd's net.unix.max_dgram_qlen), drained by an ordinary thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/linux/Files.h"

namespace zorvek::bench {

class ManagerReceiver {
 public:
  static constexpr int ManagerQueue = 512;

  ManagerReceiver();
  ~ManagerReceiver();
  ManagerReceiver(const ManagerReceiver&) = delete;
  ManagerReceiver& operator=(const ManagerReceiver&) = delete;

  // What NOTIFY_SOCKET names.
  const std::string& Address() const { return address_; }
  // The queue the kernel gave the socket: below ManagerQueue where the
  // bench may not raise the system's default.
  int Queue() const { return queue_; }
  std::size_t Received() const { return received_.load(); }
  std::size_t KeepAlives() const { return keepAlives_.load(); }

 private:
  void Drain();

  std::string folder_;
  std::string address_;
  int queue_ = 0;
  linux_platform::OwnedDescriptor socket_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> received_{0};
  std::atomic<std::size_t> keepAlives_{0};
  std::thread reader_;
};

}  // namespace zorvek::bench
