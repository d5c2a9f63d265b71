#pragma once

#include <sys/resource.h>
#include <sys/types.h>

namespace zorvek::vcalc {

// A started child, owned until it has been reaped: one still there when its
// owner goes (an exception, an early return) is killed and reaped, so that
// no path of the harness leaves it running or a zombie.
class OwnedChild {
 public:
  explicit OwnedChild(pid_t pid) noexcept : pid_(pid) {}
  ~OwnedChild();
  OwnedChild(const OwnedChild&) = delete;
  OwnedChild& operator=(const OwnedChild&) = delete;

  pid_t Pid() const { return pid_; }
  // wait4 on the child; once it returns the pid, the child is gone.
  pid_t Wait(int* status, int options, rusage* usage);
  // SIGKILL, then the wait for it.
  void Kill(int* status, rusage* usage);

 private:
  pid_t pid_;
  bool reaped_ = false;
};

}  // namespace zorvek::vcalc
