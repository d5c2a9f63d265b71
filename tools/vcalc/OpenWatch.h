#pragma once

#include <time.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux/Files.h"

namespace zorvek::vcalc {

// Opens and closes of one file as the kernel reports them (inotify). The
// event is queued by the open call itself, so an open that is over at once
// is seen as surely as a long one. The kernel folds an event into the one
// before it while that one is unread and the same, so two opens (by any two
// programs) with no close between them may arrive as one: what holds is
// whether the file was opened, and whether the last word on it was a close.
class OpenWatch {
 public:
  // Throws when the file cannot be watched (it does not exist, say).
  explicit OpenWatch(const std::string& path);

  int Fd() const { return events_.Get(); }
  // Takes the events queued so far, an open stamped with `arrival`.
  void Take(const timespec& arrival);

  // Open events taken: zero only when nobody opened the file.
  std::size_t Opens() const { return opens_; }
  // The last event taken was an open: someone may hold the file still.
  bool HeldOpen() const { return heldOpen_; }
  const std::optional<timespec>& FirstOpen() const { return firstOpen_; }

 private:
  linux_platform::OwnedDescriptor events_;
  std::size_t opens_ = 0;
  bool heldOpen_ = false;
  std::optional<timespec> firstOpen_;
};

}  // namespace zorvek::vcalc
