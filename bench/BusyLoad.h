// One spinning process per online processor, for as long as it lives.
#pragma once

#include <sys/types.h>

#include <vector>

namespace zorvek::bench {

class BusyLoad {
 public:
  explicit BusyLoad(bool wanted);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

  std::size_t Processes() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
};

}  // namespace zorvek::bench
