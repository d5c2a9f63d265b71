// The keyboard under the shell's job control, as full-screen programs
// handle it: a stop (SIGTSTP) gives the keyboard back before the process
// stops, and a continue (SIGCONT) takes it again in the foreground, or
// leaves it with the shell in the background.
#pragma once

#include <signal.h>
#include <termios.h>

#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::linux_platform {

class JobControl {
 public:
  // `keyboard` carries `ours` now; both must outlive this.
  JobControl(SavedTerminalSettings& keyboard, const termios& ours);
  // Puts back the dispositions found; the keyboard is not touched.
  ~JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  // Stops and continues wait while one of these lives, so that the keyboard
  // cannot change hands halfway through taking it, giving it back or
  // reading a key from it.
  class Still {
   public:
    Still() noexcept;
    ~Still();
    Still(const Still&) = delete;
    Still& operator=(const Still&) = delete;

   private:
    sigset_t before_{};
  };

 private:
  struct sigaction savedStop_{};
  struct sigaction savedContinue_{};
};

// Reading `fd` cannot stop the process: it is in the terminal's foreground,
// or the terminal is not the controlling one (where job control never acts)
// or is gone.
bool MayReadTerminal(int fd) noexcept;

}  // namespace zorvek::linux_platform
