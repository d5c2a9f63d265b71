#include "platform/linux/LinuxPlatform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/linux/KernelClockSync.h"
#include "platform/linux/LinuxClock.h"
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

LinuxPlatform::LinuxPlatform() : outputClosed_(FillClosedStandardDescriptors()) {}

ClockReading LinuxPlatform::ReadLocalTime() { return linux_platform::ReadLocalClock(); }

// The first reading loads the time zone, whose file may be a FIFO or on a
// slow disk.
void LinuxPlatform::PrepareClock() {
  signals_.EndingOnStop([] { (void)linux_platform::ReadLocalClock(); });
}

ClockSync LinuxPlatform::ReadClockSync() { return linux_platform::ReadKernelClockSync(); }

RunEvent LinuxPlatform::WaitForEvent(bool midSecond) {
  return wait_.Next(signals_, keyboard_.WaitDescriptor(), midSecond);
}

std::chrono::milliseconds LinuxPlatform::SteadyTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

void LinuxPlatform::StopJob() { (void)StopWithKeyboardLent(signals_.LastStop()); }

void LinuxPlatform::ResumeJob() { keyboard_.TakeAgain(); }

bool LinuxPlatform::StopWithKeyboardLent(int signal) noexcept {
  keyboard_.Lend();
  const bool stopped = linux_platform::RunSignals::StopBy(signal);
  keyboard_.TakeAgain();
  return stopped;
}

bool LinuxPlatform::MayWriteTerminal(int fd) noexcept {
  while (linux_platform::WriteWouldStop(fd)) {
    if (signals_.StopRequested() || !StopWithKeyboardLent(SIGTTOU)) return false;
  }
  return true;
}

// A stop or a continue while the console waits is done here; a stop
// request ends the wait. Without a signal descriptor, signals are looked
// for now and then.
bool LinuxPlatform::WaitWritable(int fd) {
  constexpr timespec SignalLook{0, 100'000'000};
  for (;;) {
    if (signals_.StopRequested()) return false;
    pollfd watched[2] = {{fd, POLLOUT, 0}, {signals_.Descriptor(), POLLIN, 0}};
    const timespec* bound = signals_.Descriptor() < 0 ? &SignalLook : nullptr;
    if (::ppoll(watched, 2, bound, nullptr) > 0 && watched[1].revents == 0) return true;
    const std::optional<RunEvent> signalled = signals_.Take();
    if (signalled == RunEvent::JobStop) StopJob();
    if (signalled == RunEvent::Continue) ResumeJob();
  }
}

void LinuxPlatform::TakeOverKeyboard() { keyboard_.TakeOver(); }

void LinuxPlatform::GiveBackKeyboard() noexcept { keyboard_.GiveBack(); }

KeyPollResult LinuxPlatform::PollKey() { return keyboard_.Poll(signals_.Descriptor()); }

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
