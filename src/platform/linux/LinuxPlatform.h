// The platform on Linux: local clock, terminal or redirected input,
// standard output and termios serial devices.
#pragma once

#include "platform/Platform.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxConsole.h"
#include "platform/linux/LinuxDiagnostics.h"
#include "platform/linux/LinuxKeyboard.h"
#include "platform/linux/ServiceManagerSocket.h"
#include "platform/linux/SignalHandlers.h"

namespace zorvek {

class LinuxPlatform : public Platform {
 public:
  LinuxPlatform();

  ClockReading ReadLocalTime() override;
  void PrepareClock() override;
  void WaitForNextSecond() override;
  ClockSync ReadClockSync() override;
  void TakeOverKeyboard() override;
  void GiveBackKeyboard() noexcept override;
  KeyPollResult PollKey() override;
  bool StopRequested() override;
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
  // Declared in the order they are taken over; given back in reverse.
  // The fatal signals first: in force while anything else is held.
  linux_platform::FatalSignals fatalSignals_;
  // Standard input, output and error filled where closed, before anything
  // else takes a descriptor; true when it was output that was closed.
  bool outputClosed_;
  linux_platform::StopRequests stopRequests_{linux_platform::ClosedPipe::FailsTheWrite};
  linux_platform::StopsHeldOff stopsHeld_;
  linux_platform::JobSignals jobSignals_{linux_platform::StoppedWrite::Fails};
  linux_platform::LinuxConsole console_;
  linux_platform::LinuxDiagnostics diagnostics_;
  linux_platform::LinuxKeyboard keyboard_{STDIN_FILENO, stopsHeld_.WaitMask()};
  linux_platform::SecondWaiter waiter_;
  linux_platform::ServiceManagerSocket serviceManager_;
};

}  // namespace zorvek
