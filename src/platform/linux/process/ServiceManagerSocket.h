// The service manager's notification socket (systemd's sd_notify(3)
// protocol, which is stable and meant to be spoken directly): one datagram
// per message to the AF_UNIX socket that NOTIFY_SOCKET names, a path or,
// after "@", a name in the abstract namespace.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string_view>

#include "platform/Platform.h"
#include "platform/linux/Files.h"

namespace zorvek::linux_platform {

struct NotifyAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

// Nothing for no value, an empty one, one that is neither an absolute path
// nor "@" and a name, or one too long for a socket address.
std::optional<NotifyAddress> ParseNotifySocket(const char* value);

// WATCHDOG_USEC a positive count of microseconds and WATCHDOG_PID, when
// set, this process: the variables pass to children, whose keep-alive the
// manager would not take for this process's.
bool WatchdogAskedOfThisProcess(const char* usec, const char* pid);
// WATCHDOG_USEC's microseconds; 0 when it is not a count.
std::chrono::microseconds WatchdogInterval(const char* usec);

class ServiceManagerSocket {
 public:
  // From the environment as the process found it.
  ServiceManagerSocket();
  // A zero interval: no keep-alive was asked of this process.
  explicit ServiceManagerSocket(std::optional<NotifyAddress> address,
                                std::chrono::microseconds watchdogInterval = std::chrono::microseconds(0));

  ServiceManagerRequests Requests() const;
  void Send(std::string_view message) noexcept;

 private:
  std::optional<NotifyAddress> address_;
  std::chrono::microseconds watchdogInterval_;
  OwnedDescriptor socket_;
};

}  // namespace zorvek::linux_platform
