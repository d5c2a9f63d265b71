/*
 * Counts the opens of one path and notes whether the last event was a close, from a non-blocking
 * inotify queue that each Take empties.
 */
#include "OpenWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace zorvek::vcalc {

OpenWatch::OpenWatch(const std::string& path) : events_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (!events_.Valid()) throw std::system_error(errno, std::generic_category(), "inotify_init1");
  if (inotify_add_watch(events_.Get(), path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    throw std::system_error(errno, std::generic_category(), "inotify_add_watch " + path);
  }
}

void OpenWatch::Take(const timespec& arrival) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    // One read may return several records; once the queue is empty the read fails instead of
    // blocking, which ends the loop.
    const ssize_t got = ::read(events_.Get(), buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      // A record may carry event.len bytes of name behind it.
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_OPEN) != 0) {
        ++opens_;
        heldOpen_ = true;
        if (!firstOpen_) firstOpen_ = arrival;
      }
      if ((event.mask & IN_CLOSE) != 0) heldOpen_ = false;
    }
  }
}

}  // namespace zorvek::vcalc
