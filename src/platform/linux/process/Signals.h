// The process room offers the run's signals as events (RunSignals), the one
// wait and the machine's zone (RunWait.h), the service manager's socket
// (ServiceManagerSocket.h) and the give-back at a fatal signal; it keeps the
// one table of what a dying process gives back, and the zone's thread.
//
// Every signal the tool and the monitor take, and how.
//
// - A stop request (SIGINT, SIGTERM, SIGHUP), a job-control stop (SIGTSTP,
//   SIGTTIN, SIGTTOU) and a continue (SIGCONT) are held off for the whole
//   run and read by its one wait (RunSignals, RunWait); what they ask is
//   done in ordinary code, a stop by the signal's own default action. A
//   signal ignored at start stays ignored.
// - Held off, SIGTTOU no longer stops a write from the background under
//   `stty tostop`: the writer asks WriteWouldStop and stops the job itself.
// - Only while a step waits inside the C library (EndingOnStop) does a stop
//   request reach a handler, which ends the process: nothing is held yet.
// - A signal whose default action ends the process, or std::terminate,
//   gives back everything still held through the emergency give-back, and
//   the process dies by that signal (FatalSignals); one ignored at start
//   stays ignored.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>


namespace zorvek::linux_platform {

class FatalSignals {
 public:
  FatalSignals();
  // Puts back the dispositions, terminate handler and signal stack found.
  ~FatalSignals();
  FatalSignals(const FatalSignals&) = delete;
  FatalSignals& operator=(const FatalSignals&) = delete;

 private:
  // An action as the kernel's own call takes it, for the two real-time
  // signals the C library keeps for itself and whose actions its sigaction
  // neither sets nor reads.
  struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
  };
  static long KernelSigaction(int signal, const KernelAction* action, KernelAction* old) noexcept;
  sigset_t taken_{};
  struct sigaction saved_[NSIG]{};
  static constexpr int LibrarysOwn = 2;
  KernelAction librarysOwn_[LibrarysOwn]{};
  bool tookLibrarysOwn_[LibrarysOwn]{};
  // Our own stack for the handler, unless one was already in place: a
  // stack overflow leaves none to run on. Held in the object, so that
  // taking it cannot fail for want of storage before the trap is in place.
  alignas(16) char stack_[std::size_t{64} * 1024]{};
  bool stackTaken_ = false;
  stack_t savedStack_{};
};

// What a thread of the tool's own holds off: every signal but the faults,
// which the kernel would otherwise deliver there with their default action,
// past the give-back.
sigset_t HelperThreadSignals() noexcept;

// What a write that met a closed pipe means: its failure (EPIPE), or a
// stop request, for a program whose output is all it does.
enum class ClosedPipe { FailsTheWrite, RequestsAStop };

// The run's signals, held off while this lives and read from Descriptor().
// With FailsTheWrite a file past its size limit fails its write too (EFBIG).
class RunSignals {
 public:
  explicit RunSignals(ClosedPipe closedPipe);
  // Drops what still waits: the run is over, and a stop request then asks
  // nothing more of it.
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // What a signal of the run asks.
  enum class Asked { Stop, JobStop, Continue };

  // Readable while a signal waits.
  int Descriptor() const { return fd_; }
  // What the next waiting signal asks, without waiting; none when none
  // waits.
  std::optional<Asked> Take() noexcept;
  // The signal of the job-control stop that Take() returned last.
  int LastStop() const { return lastStop_; }
  // Takes the default action of job-control stop `signal`. True once the
  // process was stopped and continued; false where the kernel drops the
  // stop (an orphaned process group).
  static bool StopBy(int signal) noexcept;
  // Runs a step that waits inside the C library (the time zone's file)
  // before anything is taken: a stop request during it ends the process
  // with exit status 0, as the run would end.
  void EndingOnStop(const std::function<void()>& step);

 private:
  sigset_t caught_{};
  sigset_t savedMask_{};
  int fd_ = -1;
  int lastStop_ = SIGTSTP;
  static constexpr int Handled = 5;  // SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ
  struct sigaction saved_[Handled]{};
  bool touched_[Handled]{};
};

// Reading `fd` cannot stop the process: it is in the terminal's foreground,
// or the terminal is not the controlling one (where job control never acts)
// or is gone.
bool MayReadTerminal(int fd) noexcept;

// A write to terminal `fd` would stop the job (SIGTTOU) were SIGTTOU not
// held off: it is in the background of that terminal, `tostop` is set and
// SIGTTOU was not ignored at start.
bool WriteWouldStop(int fd) noexcept;

// What a process that dies by a signal still gives back, from the signal's
// handler: the saved settings of the terminals it took over and the lock
// files it holds. One fixed table, so that a handler walks it without
// locks or allocation.
// One thing held, on the table from its making to Withdraw() or its end.
// The owner gives it back in ordinary code; the table is for the handler,
// which gives back what is held and leaves what is released.
class EmergencyGiveBack {
 public:
  // Settings to put back on terminal `fd`, held.
  EmergencyGiveBack(int fd, const termios& settings) noexcept;
  // Exclusive mode to end on terminal `fd`, held: a pty's slave keeps it
  // for as long as its master is open, whoever held it.
  struct ExclusiveMode {
    int fd;
  };
  explicit EmergencyGiveBack(ExclusiveMode held) noexcept;
  // A file to remove, released until Hold() says it is this process's: a
  // handler then never removes another's.
  explicit EmergencyGiveBack(std::string_view path) noexcept;
  ~EmergencyGiveBack() { Withdraw(); }
  EmergencyGiveBack(EmergencyGiveBack&& other) noexcept;
  EmergencyGiveBack& operator=(EmergencyGiveBack&&) = delete;
  EmergencyGiveBack(const EmergencyGiveBack&) = delete;
  EmergencyGiveBack& operator=(const EmergencyGiveBack&) = delete;

  // False when the table was full (or the path too long): nothing is on it.
  bool OnTable() const { return slot_ >= 0; }
  void Hold() noexcept;
  // Left by the handler for now, as a terminal released to the shell is.
  void Release() noexcept;
  // The settings to put back from now on; only while released.
  void ChangeSettings(const termios& settings) noexcept;
  // The file goes only while it is still `made`: one removed meanwhile and
  // made again by another stays. Only while released.
  void Identify(const struct stat& made) noexcept;
  void Withdraw() noexcept;

 private:
  int slot_ = -1;
};

// Every terminal held on the table gets its settings back, then every file
// held goes; what is released is left. Safe in a signal handler; the table
// stays as it is.
void GiveBackEverythingHeld() noexcept;

// tcsetattr that goes through from the background too, where the kernel
// would otherwise stop the process with SIGTTOU. Safe in a signal handler.
int ApplyTerminalSettings(int fd, const termios& settings) noexcept;

}  // namespace zorvek::linux_platform
