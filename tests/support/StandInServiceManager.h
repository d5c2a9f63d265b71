// A datagram socket standing in for the service manager's notification
// socket: bound at a path in a folder of its own, or at a name in the
// abstract namespace. Each datagram is kept with the process that sent it.
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zorvek::test_support {

class StandInServiceManager {
 public:
  enum class Kind { Path, Abstract };

  struct Notice {
    std::string message;
    pid_t sender = 0;
  };

  explicit StandInServiceManager(Kind kind) {
    static std::atomic<int> made{0};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socklen_t length = 0;
    if (kind == Kind::Path) {
      char folder[] = "/tmp/zorvek-manager-XXXXXX";
      if (mkdtemp(folder) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
      folder_ = folder;
      address_ = folder_ + "/notify";
      std::memcpy(address.sun_path, address_.data(), address_.size());
      length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() + 1);
    } else {
      address_ = "@zorvek-manager-" + std::to_string(getpid()) + "-" + std::to_string(made++);
      std::memcpy(address.sun_path + 1, address_.data() + 1, address_.size() - 1);
      length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size());
    }
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      throw std::system_error(errno, std::generic_category(), "stand-in manager at " + address_);
    }
    // The tool's sandbox may run it as another user.
    if (kind == Kind::Path) {
      (void)chmod(folder_.c_str(), 0755);
      (void)chmod(address_.c_str(), 0777);
    }
  }

  ~StandInServiceManager() {
    if (fd_ >= 0) close(fd_);
    if (!folder_.empty()) {
      (void)unlink(address_.c_str());
      (void)rmdir(folder_.c_str());
    }
  }
  StandInServiceManager(const StandInServiceManager&) = delete;
  StandInServiceManager& operator=(const StandInServiceManager&) = delete;

  // What NOTIFY_SOCKET names: a path, or "@" and the abstract name.
  const std::string& Address() const { return address_; }

  // Every datagram that arrived, waiting at most `wait` for the first one
  // when none has; the rest are those already queued.
  std::vector<Notice> Take(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    std::vector<Notice> taken;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return taken;
    for (;;) {
      char body[4096];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      iovec part{body, sizeof body};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(fd_, &message, MSG_DONTWAIT);
      if (n < 0) return taken;
      Notice notice{std::string(body, static_cast<std::size_t>(n)), 0};
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
          ucred credentials{};
          std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
          notice.sender = credentials.pid;
        }
      }
      taken.push_back(std::move(notice));
    }
  }

  // The messages alone.
  static std::vector<std::string> Messages(const std::vector<Notice>& notices) {
    std::vector<std::string> messages;
    for (const Notice& notice : notices) messages.push_back(notice.message);
    return messages;
  }

 private:
  std::string folder_;
  std::string address_;
  int fd_ = -1;
};

}  // namespace zorvek::test_support
