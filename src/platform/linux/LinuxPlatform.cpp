#include "platform/linux/LinuxPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/KernelClockSync.h"
#include "platform/linux/LinuxSerialDevice.h"

namespace zorvek {
namespace {

bool FillIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free descriptor is this one.
  const int filler = ::open("/dev/null", O_RDWR);
  if (filler >= 0 && filler != fd) ::close(filler);
  return true;
}

// Puts /dev/null where standard input, output or error were closed, so that
// no device opened later can take their place. A closed input then reads as
// an empty one; only a closed output is told apart, from one that fails.
bool FillClosedStandardDescriptors() {
  FillIfClosed(0);
  const bool outputClosed = FillIfClosed(1);
  FillIfClosed(2);
  return outputClosed;
}

}  // namespace

LinuxPlatform::LinuxPlatform()
    : outputClosed_(FillClosedStandardDescriptors()), console_(outputClosed_, stopsHeld_) {}

ClockReading LinuxPlatform::ReadLocalTime() { return linux_platform::ReadLocalClock(); }

// The first reading loads the time zone, whose file may be a FIFO or on a
// slow disk.
void LinuxPlatform::PrepareClock() {
  stopsHeld_.EndingOnStop([] { (void)linux_platform::ReadLocalClock(); });
}

void LinuxPlatform::WaitForNextSecond() {
  waiter_.Wait(keyboard_.WaitDescriptor(), stopsHeld_.WaitMask());
}

ClockSync LinuxPlatform::ReadClockSync() { return linux_platform::ReadKernelClockSync(); }

void LinuxPlatform::TakeOverKeyboard() { keyboard_.TakeOver(); }

void LinuxPlatform::GiveBackKeyboard() noexcept { keyboard_.GiveBack(); }

KeyPollResult LinuxPlatform::PollKey() { return keyboard_.Poll(); }

bool LinuxPlatform::StopRequested() { return linux_platform::StopRequested(); }

bool LinuxPlatform::ConsoleIsScreen() { return console_.IsScreen(); }

void LinuxPlatform::WriteConsole(std::string_view bytes) { console_.Write(bytes); }

bool LinuxPlatform::DiagnosticsIsTerminal() { return diagnostics_.IsTerminal(); }

int LinuxPlatform::DiagnosticsColumns() { return diagnostics_.Columns(); }

void LinuxPlatform::WriteDiagnostic(std::string_view bytes) noexcept { diagnostics_.Write(bytes); }

bool LinuxPlatform::NamesFile(std::string_view path) {
  struct stat status {};
  return ::stat(std::string(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string LinuxPlatform::SerialDevicePath(int port) { return linux_platform::LinuxSerialDevicePath(port); }

std::unique_ptr<SerialDevice> LinuxPlatform::OpenSerialDevice(int port, int speed) {
  return linux_platform::OpenLinuxSerialDevice(port, speed);
}

void LinuxPlatform::Pause(std::chrono::microseconds duration) {
  const auto us = duration.count();
  timespec left{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ServiceManagerRequests LinuxPlatform::ServiceManagerAsks() { return serviceManager_.Requests(); }

void LinuxPlatform::NotifyServiceManager(std::string_view message) noexcept { serviceManager_.Send(message); }

}  // namespace zorvek
