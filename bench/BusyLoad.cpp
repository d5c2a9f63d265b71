/*
 * Forks one child per online processor, each spinning until the destructor kills and reaps it;
 * when not wanted, it starts none.
 */
#include "BusyLoad.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zorvek::bench {

BusyLoad::BusyLoad(bool wanted) {
  if (!wanted) return;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  for (long i = 0; i < processors; ++i) {
    const pid_t pid = fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork load");
    if (pid == 0) {
      for (;;) {
        // The empty asm counts as a side effect, so the compiler must keep the endless loop.
        asm volatile("" ::: "memory");
      }
    }
    children_.push_back(pid);
  }
}

BusyLoad::~BusyLoad() {
  for (const pid_t pid : children_) kill(pid, SIGKILL);
  for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
}

}  // namespace zorvek::bench
