// Every signal handler the tool and the monitor install, and all the state
// those handlers touch but the terminals' saved settings.
//
// What is given back, and in what order:
// - An ending of the run (its end, a stop request, a numbered error) gives
//   back in the reverse of the taking: the keyboard's settings, the port
//   (its settings, then its lock), job control's handlers, the stop
//   requests' mask (a stop still held then reaches our handler) and their
//   handlers, and last the fatal handlers, in force while anything else is
//   held.
// - A signal whose default action ends the process, or std::terminate,
//   gives back everything still held in GiveBackEverythingHeld: every saved
//   terminal not lent out (keyboard, port), then the port's lock files;
//   then the process dies by that signal.
// - A stop (SIGTSTP, SIGTTIN, SIGTTOU) lends the keyboard's settings back
//   before the process stops. SIGCONT reads them again, as the user may
//   have changed them meanwhile, and puts ours on in the foreground, or
//   leaves the keyboard with the shell in the background.
// - A stop request (SIGINT, SIGTERM, SIGHUP) is only noted: the run ends
//   by the first ending above, in its own time.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <functional>

#include "platform/linux/SavedTerminalSettings.h"

namespace zorvek::linux_platform {

// Takes the signal's default action at once: ends or stops the process, or
// returns when the process is continued. Async-signal-safe; the handler
// that calls it is no longer in place afterwards.
void RaiseByDefaultAction(int signal) noexcept;

// The signals that end a process, the tool's faults among them, and
// std::terminate, through GiveBackEverythingHeld; a signal ignored at start
// stays ignored.
class FatalSignals {
 public:
  FatalSignals();
  // Puts back the dispositions, terminate handler and signal stack found.
  ~FatalSignals();
  FatalSignals(const FatalSignals&) = delete;
  FatalSignals& operator=(const FatalSignals&) = delete;

 private:
  sigset_t taken_{};
  struct sigaction saved_[NSIG]{};
  // Our own stack for the handler, unless one was already in place: a
  // stack overflow leaves none to run on. Held in the object, so that
  // taking it cannot fail for want of storage before the trap is in place.
  alignas(16) char stack_[std::size_t{64} * 1024]{};
  bool stackTaken_ = false;
  stack_t savedStack_{};
};

// What a write that met a closed pipe means: its failure (EPIPE), or a
// stop request, for a program whose output is all it does.
enum class ClosedPipe { FailsTheWrite, RequestsAStop };

// SIGINT, SIGTERM and SIGHUP, unless ignored at start (as under nohup),
// note a stop request instead of ending the process. With FailsTheWrite a
// file past its size limit fails its write too (EFBIG).
class StopRequests {
 public:
  explicit StopRequests(ClosedPipe closedPipe);
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

 private:
  static constexpr int Count = 5;  // the three, SIGPIPE and SIGXFSZ
  struct sigaction saved_[Count]{};
  bool touched_[Count]{};
};

// The signals that ask for a stop: the run ends as by a key.
inline constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A stop request has been noted, or is waiting while held off.
bool StopRequested() noexcept;

// Holds the stop requests that StopRequests catches (so it is made after
// one) off but in a wait made under WaitMask(), so that none cuts a step
// short or slips in between a look at StopRequested() and the wait it
// should end. A stop still held when this goes reaches its handler first.
class StopsHeldOff {
 public:
  StopsHeldOff();
  ~StopsHeldOff();
  StopsHeldOff(const StopsHeldOff&) = delete;
  StopsHeldOff& operator=(const StopsHeldOff&) = delete;

  const sigset_t* WaitMask() const { return &waitMask_; }
  // Runs a step that may wait on something outside (the time zone's file)
  // before anything is taken: a stop request during it ends the process.
  void EndingOnStop(const std::function<void()>& step);

 private:
  sigset_t savedMask_{};
  sigset_t waitMask_{};
};

// What a call cut short by SIGTTOU does once the process is continued.
// The kernel raises it at a write to a terminal with `tostop` from the
// background: restarted, the write stops the process again at once; failed
// (EINTR), the writer can see that a stop request came meanwhile.
enum class StoppedWrite { Restarts, Fails };

// SIGTSTP, SIGTTIN and SIGTTOU stop the process by way of their handler,
// which lends the keyboard back first (see JobControl), and SIGCONT takes
// it again. A stop ignored at start (no job control there) stays ignored.
class JobSignals {
 public:
  explicit JobSignals(StoppedWrite stoppedWrite);
  ~JobSignals();
  JobSignals(const JobSignals&) = delete;
  JobSignals& operator=(const JobSignals&) = delete;

 private:
  static constexpr int Count = 4;  // SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT
  struct sigaction saved_[Count]{};
};

// The keyboard under the shell's job control, as full-screen programs
// handle it, while JobSignals are in place.
class JobControl {
 public:
  // Our settings, made from the user's.
  using OursFrom = termios (*)(termios user);
  // `keyboard` carries ours now and must outlive this.
  JobControl(SavedTerminalSettings& keyboard, OursFrom ours);
  // The keyboard is not touched.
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
};

// Reading `fd` cannot stop the process: it is in the terminal's foreground,
// or the terminal is not the controlling one (where job control never acts)
// or is gone.
bool MayReadTerminal(int fd) noexcept;

// A write to terminal `fd` would stop the process now (SIGTTOU): it is in
// the background of that terminal and `tostop` is set.
bool WriteWouldStop(int fd) noexcept;

}  // namespace zorvek::linux_platform
