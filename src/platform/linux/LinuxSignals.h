// Termination signals become a stop request that the wait and the loop see.
#pragma once

#include <signal.h>

#include <functional>

namespace zorvek::linux_platform {

class LinuxSignals {
 public:
  LinuxSignals();
  ~LinuxSignals();
  LinuxSignals(const LinuxSignals&) = delete;
  LinuxSignals& operator=(const LinuxSignals&) = delete;

  bool StopRequested() const;
  // Runs a step that may wait on something outside (the time zone's file)
  // before anything is taken: a stop request during it ends the process.
  void EndingOnStop(const std::function<void()>& step);
  // The mask to wait under: the stop signals are let through only there.
  const sigset_t* WaitMask() const { return &waitMask_; }

 private:
  static constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

  struct sigaction saved_[3]{};
  struct sigaction savedPipe_{};
  struct sigaction savedFileSize_{};
  sigset_t caught_{};  // the stop signals that were not ignored at start
  sigset_t savedMask_{};
  sigset_t waitMask_{};
};

}  // namespace zorvek::linux_platform
