// The platform on Linux, and the one place its rooms meet:
// - process/: the run's signals, its one wait with the machine's zone, and
//   the service manager's socket;
// - terminal/: the standard streams, written and read without waiting, the
//   keyboard and the terminal settings that go back at every ending;
// - port/: the serial port, judged, locked, set and given back.
// Here: the clock and its sync state, the console and the diagnostics.
#pragma once

#include <unistd.h>

#include <ctime>
#include <limits>
#include <string_view>

#include "platform/Platform.h"
#include "platform/linux/process/RunWait.h"
#include "platform/linux/process/ServiceManagerSocket.h"
#include "platform/linux/process/Signals.h"
#include "platform/linux/terminal/Keyboard.h"
#include "platform/linux/terminal/StandardStreams.h"

namespace zorvek {

namespace linux_platform {

// The local time of day. Each second is converted once, and the coming one
// before the wait, so that the reading at a second's edge is a clock read
// and a compare; the C library's conversion, with its lock and the zone's
// tables, stays out of the moment before the line.
class LocalSeconds {
 public:
  ClockReading Read();
  void PrepareNext();
  // A new zone was taken on: no second converted before holds.
  void Forget() { last_ = next_ = {}; }

 private:
  struct Converted {
    // No second the clock can read.
    time_t second = std::numeric_limits<time_t>::min();
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
  };
  static Converted Convert(time_t second);

  Converted last_;
  Converted next_;
};

// The kernel's synchronisation state, read without changing anything.
ClockSync ReadKernelClockSync() noexcept;

}  // namespace linux_platform

class LinuxPlatform : public Platform {
 public:
  LinuxPlatform();

  ClockReading ReadLocalTime() override;
  void PrepareClock() override;
  ClockSync ReadClockSync() override;
  std::chrono::milliseconds SteadyTime() override;
  RunEvent WaitForEvent(bool midSecond) override;
  void TakeOverKeyboard() override;
  void GiveBackKeyboard() noexcept override;
  KeyPollResult PollKey() override;
  bool ConsoleIsScreen() override { return screen_; }
  void WriteConsole(std::string_view bytes) override;
  bool DiagnosticsIsTerminal() override { return diagnosticsTerminal_; }
  int DiagnosticsColumns() override;
  void WriteDiagnostic(std::string_view bytes) noexcept override;
  bool NamesFile(std::string_view path) override;
  std::string SerialDevicePath(int port) override;
  std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& path, int speed) override;
  ServiceManagerRequests ServiceManagerAsks() override;
  void NotifyServiceManager(std::string_view message) noexcept override;

 private:
  // Before a write to terminal `fd`: under `stty tostop` from the
  // background the job stops first, as the kernel would stop it. False when
  // the write is to be given up: a stop request waits (a stopped run would
  // never see it), or the kernel dropped the stop (an orphaned group).
  bool MayWriteTerminal(int fd) noexcept;

  // Before any descriptor of ours, so that none takes the place of a closed
  // standard input, output or error; true when it was output that was closed.
  bool outputClosed_;
  bool screen_;
  bool diagnosticsTerminal_;
  // Before the fatal signals' handlers: the zone's watcher is the process's
  // first thread, whose making puts the C library's own handler on signal 33.
  linux_platform::MachineTimeZone zone_;
  linux_platform::LocalSeconds local_;
  linux_platform::FatalSignals fatalSignals_;
  linux_platform::RunSignals signals_{linux_platform::ClosedPipe::FailsTheWrite};
  // The keyboard is the shell's while the job is stopped.
  linux_platform::RunWait wait_{signals_, [this](linux_platform::JobTurn turn) { keyboard_.Turn(turn); }};
  linux_platform::NoWaitWriter console_{STDOUT_FILENO};
  linux_platform::NoWaitWriter diagnostics_{STDERR_FILENO};
  linux_platform::LinuxKeyboard keyboard_{STDIN_FILENO};
  linux_platform::ServiceManagerSocket serviceManager_;
};

}  // namespace zorvek
