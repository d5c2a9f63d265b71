#pragma once

#include <optional>

#include "ChildProcess.h"
#include "Pty.h"
#include "VirtualCalculator.h"
#include "platform/linux/Files.h"

namespace zorvek::vcalc {

// The standard streams one run hands its child, with the harness's ends of
// the pipes among them.
class ChildStreams {
 public:
  ChildStreams(const RunOptions& options, const Pty& keyboard);

  const ChildStdio& Stdio() const { return stdio_; }
  int OutputReader() const { return output_.Get(); }
  int ErrorReader() const { return errorTerminal_ ? errorTerminal_->Master() : errors_.Get(); }
  // Once the child holds its ends, end-of-file on a pipe means it let go.
  void ReleaseChildEnds();

 private:
  ChildStdio stdio_;
  linux_platform::OwnedDescriptor childEnds_[3];
  linux_platform::OwnedDescriptor idleWriter_;  // held, never written: the child's input never ends
  linux_platform::OwnedDescriptor output_;
  linux_platform::OwnedDescriptor errors_;
  linux_platform::OwnedDescriptor unread_[2];  // readers of the full pipes, held for the run
  std::optional<Pty> errorTerminal_;
};

}  // namespace zorvek::vcalc
