#include "OwnedChild.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace zorvek::vcalc {

OwnedChild::~OwnedChild() {
  if (!reaped_) Kill(nullptr, nullptr);
}

pid_t OwnedChild::Wait(int* status, int options, rusage* usage) {
  pid_t got = 0;
  do {
    got = wait4(pid_, status, options, usage);
  } while (got < 0 && errno == EINTR && (options & WNOHANG) == 0);
  // ECHILD: not ours to wait for any more, nor to kill.
  if (got == pid_ || (got < 0 && errno == ECHILD)) reaped_ = true;
  return got;
}

void OwnedChild::Kill(int* status, rusage* usage) {
  if (reaped_) return;
  kill(pid_, SIGKILL);
  Wait(status, 0, usage);
}

}  // namespace zorvek::vcalc
