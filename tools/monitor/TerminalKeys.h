#pragma once

#include <optional>
#include <string>

#include "platform/linux/terminal/TerminalSettings.h"
#include "platform/linux/process/RunWait.h"
#include "platform/linux/process/Signals.h"

namespace zorvek::monitor {

// The monitor's own terminal while zorvek runs: raw and without echo, so
// that every byte typed can be handed on to zorvek as a key. Its settings go
// back as found when this goes, and from a fatal signal; stopped, the
// monitor gives it back as the tool does, and takes it again when continued
// in the foreground. A descriptor that is not a terminal, or one whose
// foreground belongs to another job, is left alone. The monitor's one wait
// tells it of each stop and continue (Turn).
class TerminalKeys {
 public:
  explicit TerminalKeys(int fd);
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  bool Active() const { return active_; }
  // What has been typed since the last call, without waiting.
  std::string Typed();
  void Turn(linux_platform::JobTurn turn);

 private:
  int fd_;
  bool active_ = false;
  std::optional<linux_platform::SavedTerminalSettings> saved_;
  std::optional<linux_platform::FatalSignals> fatal_;
};

}  // namespace zorvek::monitor
