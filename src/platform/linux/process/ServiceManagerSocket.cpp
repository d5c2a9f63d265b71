#include "platform/linux/process/ServiceManagerSocket.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zorvek::linux_platform {

std::optional<NotifyAddress> ParseNotifySocket(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view name(value);
  // An abstract name has no ending NUL; a path keeps room for one.
  const bool abstract = name.starts_with('@');
  NotifyAddress notify;
  if (name.size() < 2 || (!abstract && !name.starts_with('/')) ||
      name.size() + (abstract ? 0 : 1) > sizeof notify.address.sun_path) {
    return std::nullopt;
  }
  notify.address.sun_family = AF_UNIX;
  std::memcpy(notify.address.sun_path, name.data(), name.size());
  if (abstract) notify.address.sun_path[0] = '\0';
  notify.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
  return notify;
}

// Digits only, as the manager writes them: an unsigned count takes no sign,
// and no signed number read here equals this process's.
bool WatchdogAskedOfThisProcess(const char* usec, const char* pid) {
  std::uint64_t interval = 0;
  if (usec == nullptr || !ReadNumber(usec, interval) || interval == 0) return false;
  pid_t named = 0;
  return pid == nullptr || (ReadNumber(pid, named) && named == ::getpid());
}

std::chrono::microseconds WatchdogInterval(const char* usec) {
  std::uint64_t interval = 0;
  if (usec == nullptr || !ReadNumber(usec, interval)) return std::chrono::microseconds(0);
  // Far beyond any real interval; keeps the count in range.
  constexpr std::uint64_t Longest = 1ULL << 62U;
  return std::chrono::microseconds(static_cast<std::int64_t>(std::min(interval, Longest)));
}

ServiceManagerSocket::ServiceManagerSocket()
    : ServiceManagerSocket(ParseNotifySocket(std::getenv("NOTIFY_SOCKET")),
                           WatchdogAskedOfThisProcess(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"))
                               ? WatchdogInterval(std::getenv("WATCHDOG_USEC"))
                               : std::chrono::microseconds(0)) {}

ServiceManagerSocket::ServiceManagerSocket(std::optional<NotifyAddress> address,
                                           std::chrono::microseconds watchdogInterval)
    : address_(address), watchdogInterval_(watchdogInterval) {}

// Asked again each time: a socket that cannot be made drops the address.
ServiceManagerRequests ServiceManagerSocket::Requests() const {
  const bool watchdog = address_.has_value() && watchdogInterval_.count() > 0;
  return {address_.has_value(), watchdog, watchdog ? watchdogInterval_ : std::chrono::microseconds(0)};
}

void ServiceManagerSocket::Send(std::string_view message) noexcept {
  if (!address_) return;
  if (!socket_.Valid()) {
    socket_.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A sandbox without AF_UNIX: nothing can be said, so nothing is tried again.
    if (!socket_.Valid()) {
      address_.reset();
      return;
    }
  }
  // A full queue or a manager gone loses the message: the run matters more.
  while (::sendto(socket_.Get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&address_->address), address_->length) < 0 &&
         errno == EINTR) {
  }
}

}  // namespace zorvek::linux_platform
