#pragma once

#include <time.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux/OwnedDescriptor.h"

namespace zorvek::vcalc {

// Opens and closes of one file as the kernel reports them (inotify). The
// event is queued by the open call itself, so an open that is over at once
// is counted as surely as a long one, and once the opener has ended every
// one of its opens and closes is there to be taken.
class OpenWatch {
 public:
  // Throws when the file cannot be watched (it does not exist, say).
  explicit OpenWatch(const std::string& path);

  int Fd() const { return events_.Get(); }
  // Takes the events queued so far, an open stamped with `arrival`.
  void Take(const timespec& arrival);

  std::size_t Opens() const { return opens_; }
  std::size_t Closes() const { return closes_; }
  const std::optional<timespec>& FirstOpen() const { return firstOpen_; }

 private:
  linux_platform::OwnedDescriptor events_;
  std::size_t opens_ = 0;
  std::size_t closes_ = 0;
  std::optional<timespec> firstOpen_;
};

}  // namespace zorvek::vcalc
