// The platform on Linux: local clock, terminal or redirected input,
// standard output and termios serial devices.
#pragma once

#include <unistd.h>

#include "platform/Platform.h"
#include "platform/linux/JobControl.h"
#include "platform/linux/LinuxConsole.h"
#include "platform/linux/LinuxDiagnostics.h"
#include "platform/linux/LinuxKeyboard.h"
#include "platform/linux/RunWait.h"
#include "platform/linux/ServiceManagerSocket.h"
#include "platform/linux/Signals.h"

namespace zorvek {

class LinuxPlatform : public Platform, private linux_platform::JobControl {
 public:
  LinuxPlatform();

  ClockReading ReadLocalTime() override;
  void PrepareClock() override;
  ClockSync ReadClockSync() override;
  std::chrono::milliseconds SteadyTime() override;
  RunEvent WaitForEvent(bool midSecond) override;
  void StopJob() override;
  void ResumeJob() override;
  void TakeOverKeyboard() override;
  void GiveBackKeyboard() noexcept override;
  KeyPollResult PollKey() override;
  bool ConsoleIsScreen() override;
  void WriteConsole(std::string_view bytes) override;
  bool DiagnosticsIsTerminal() override;
  int DiagnosticsColumns() override;
  void WriteDiagnostic(std::string_view bytes) noexcept override;
  bool NamesFile(std::string_view path) override;
  std::string SerialDevicePath(int port) override;
  std::unique_ptr<SerialDevice> OpenSerialDevice(int port, int speed) override;
  void Pause(std::chrono::microseconds duration) override;
  ServiceManagerRequests ServiceManagerAsks() override;
  void NotifyServiceManager(std::string_view message) noexcept override;

 private:
  bool MayWriteTerminal(int fd) noexcept override;
  bool WaitWritable(int fd) override;
  bool StopWithKeyboardLent(int signal) noexcept;

  // Before any descriptor of ours, so that none takes the place of a closed
  // standard input, output or error; true when it was output that was closed.
  bool outputClosed_;
  linux_platform::FatalSignals fatalSignals_;
  linux_platform::RunSignals signals_{linux_platform::ClosedPipe::FailsTheWrite};
  linux_platform::RunWait wait_;
  linux_platform::LinuxConsole console_{outputClosed_, *this};
  linux_platform::LinuxDiagnostics diagnostics_{*this};
  linux_platform::LinuxKeyboard keyboard_{STDIN_FILENO};
  linux_platform::ServiceManagerSocket serviceManager_;
};

}  // namespace zorvek
