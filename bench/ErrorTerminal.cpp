#include "ErrorTerminal.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace zorvek::bench {

ErrorTerminal::ErrorTerminal() : reader_([this] { Drain(); }) {}

ErrorTerminal::~ErrorTerminal() {
  stop_ = true;
  reader_.join();
}

void ErrorTerminal::Drain() {
  // A window is an ordinary program, whatever the boundary reader runs as.
  sched_param ordinary{};
  (void)pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
  char buffer[4096];
  while (!stop_) {
    pollfd p{pty_.Master(), POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    const ssize_t got = ::read(pty_.Master(), buffer, sizeof buffer);
    if (got > 0) bytes_ += static_cast<std::size_t>(got);
  }
}

}  // namespace zorvek::bench
