/*
 * Binds a datagram socket in a fresh folder under /tmp and counts what senders write to it. The
 * constructor makes the folder, the socket and the binding, and only then starts the thread that
 * runs Drain. That thread shares just the socket, the stop flag and the two atomic counters with
 * the owner, who may read the counts at any time.
 */
#include "ManagerReceiver.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace zorvek::bench {
namespace {

constexpr const char* QueueSetting = "/proc/sys/net/unix/max_dgram_qlen";

int ReadQueueSetting() {
  std::ifstream in(QueueSetting);
  int value = 0;
  return in >> value ? value : 0;
}

bool WriteQueueSetting(int value) {
  std::ofstream out(QueueSetting);
  out << value << '\n';
  // A stream holds its output back, so the kernel's refusal of the value shows only after the
  // flush.
  out.flush();
  return static_cast<bool>(out);
}

// A socket takes its queue from the system's setting when it is made; the
// setting goes back at once, so that nothing else is made with it.
int SocketWithManagerQueue(int& queue) {
  const int before = ReadQueueSetting();
  const bool raised = before < ManagerReceiver::ManagerQueue && WriteQueueSetting(ManagerReceiver::ManagerQueue);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Without a raise the socket has the setting found before, which may already be 512 or more.
  queue = raised ? ManagerReceiver::ManagerQueue : before;
  if (raised) WriteQueueSetting(before);
  return fd;
}

}  // namespace

ManagerReceiver::ManagerReceiver() {
  char folder[] = "/tmp/zorvek-bench-manager-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  folder_ = folder;
  address_ = folder_ + "/notify";
  socket_.Reset(SocketWithManagerQueue(queue_));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, address_.data(), address_.size());
  const int on = 1;
  if (!socket_.Valid() || setsockopt(socket_.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept first, because rmdir may overwrite errno.
    const int error = errno;
    (void)rmdir(folder_.c_str());
    throw std::system_error(error, std::generic_category(), "manager socket at " + address_);
  }
  reader_ = std::thread([this] { Drain(); });
}

// The thread must be joined before the socket is closed, as it polls that descriptor; it sees
// stop_ within about 50 ms once messages cease. The socket's file goes before the folder, since
// rmdir takes only an empty one.
ManagerReceiver::~ManagerReceiver() {
  stop_ = true;
  reader_.join();
  socket_.Reset();
  (void)unlink(address_.c_str());
  (void)rmdir(folder_.c_str());
}

void ManagerReceiver::Drain() {
  // A manager is an ordinary program, whatever the boundary reader runs as.
  sched_param ordinary{};
  (void)pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
  std::array<char, 4096> message{};
  std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
  while (!stop_) {
    pollfd p{socket_.Get(), POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    for (;;) {
      iovec part{message.data(), message.size()};
      msghdr header{};
      header.msg_iov = &part;
      header.msg_iovlen = 1;
      header.msg_control = control.data();
      header.msg_controllen = control.size();
      const ssize_t got = recvmsg(socket_.Get(), &header, MSG_DONTWAIT);
      // An empty queue ends the inner loop with EAGAIN, and the outer one goes back to waiting.
      if (got < 0) break;
      ++received_;
      // One datagram may carry several assignments, so the text is searched for anywhere in it.
      if (std::string_view(message.data(), static_cast<std::size_t>(got)).find("WATCHDOG=1") !=
          std::string_view::npos) {
        ++keepAlives_;
      }
    }
  }
}

}  // namespace zorvek::bench
