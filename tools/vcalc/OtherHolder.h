#pragma once

#include <sys/types.h>

#include <functional>

namespace zorvek::vcalc {

// A child of the test in a session of its own, alive until this goes: the
// holder of a port by its lock file, or a session on the port.
class OtherHolder {
 public:
  // `prepare` runs in the child first (making a terminal its own, naming
  // itself); whether it worked is reported back before this returns.
  explicit OtherHolder(const std::function<bool()>& prepare);
  // Lets the child end, and reaps it.
  ~OtherHolder();
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

  pid_t Pid() const { return pid_; }
  bool Prepared() const { return prepared_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool prepared_ = false;
};

}  // namespace zorvek::vcalc
