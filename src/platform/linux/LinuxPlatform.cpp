#include "platform/linux/LinuxPlatform.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timex.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/NumberedError.h"
#include "base/RunSettings.h"
#include "platform/linux/port/SerialPort.h"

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
    : outputClosed_(FillClosedStandardDescriptors()),
      screen_(!outputClosed_ && isatty(STDOUT_FILENO) != 0),
      diagnosticsTerminal_(isatty(STDERR_FILENO) != 0) {}

ClockReading LinuxPlatform::ReadLocalTime() { return local_.Read(); }

// The first reading loads the time zone, whose file may be a FIFO or on a
// slow disk.
void LinuxPlatform::PrepareClock() {
  signals_.EndingOnStop([this] { (void)local_.Read(); });
}

ClockSync LinuxPlatform::ReadClockSync() { return linux_platform::ReadKernelClockSync(); }

// A new copy of the zone is taken on before the wait, right after a line,
// at the cost of one atomic load when there is none.
RunEvent LinuxPlatform::WaitForEvent(bool midSecond) {
  if (zone_.LoadIfChanged()) local_.Forget();
  local_.PrepareNext();
  return wait_.Next(keyboard_.WaitDescriptor(), midSecond);
}

std::chrono::milliseconds LinuxPlatform::SteadyTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

bool LinuxPlatform::MayWriteTerminal(int fd) noexcept {
  while (linux_platform::WriteWouldStop(fd)) {
    if (wait_.StopRequested() || !wait_.StopJob(SIGTTOU)) return false;
  }
  return true;
}

void LinuxPlatform::TakeOverKeyboard() { keyboard_.TakeOver(); }

void LinuxPlatform::GiveBackKeyboard() noexcept { keyboard_.GiveBack(); }

KeyPollResult LinuxPlatform::PollKey() { return keyboard_.Poll(wait_); }

bool LinuxPlatform::NamesFile(std::string_view path) {
  struct stat status {};
  return ::stat(std::string(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// ZORVEK_COM1/ZORVEK_COM2 when set, else the first two UARTs.
std::string LinuxPlatform::SerialDevicePath(int port) {
  const PortDevice device = PortDeviceOf(port);
  const char* value = std::getenv(std::string(device.variable).c_str());
  if (value == nullptr) return std::string(device.defaultPath);
  // A typo such as ZORVEK_COM1=$UNSET must not fall back to a real UART.
  if (*value == '\0') {
    throw NumberedError(error::DeviceUnavailable,
                        std::string(device.variable) +
                            " is set but empty; set it to the calculator's port (ls /dev/serial/by-id/), or unset it");
  }
  return value;
}

std::unique_ptr<SerialDevice> LinuxPlatform::OpenSerialDevice(const std::string& path, int speed) {
  return linux_platform::OpenSerialDevice(path, speed, wait_);
}

ServiceManagerRequests LinuxPlatform::ServiceManagerAsks() { return serviceManager_.Requests(); }

void LinuxPlatform::NotifyServiceManager(std::string_view message) noexcept { serviceManager_.Send(message); }

namespace linux_platform {

ClockReading LocalSeconds::Read() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec == next_.second) {
    last_ = next_;
  } else if (now.tv_sec != last_.second) {
    last_ = Convert(now.tv_sec);
  }
  return {last_.hours, last_.minutes, last_.seconds, static_cast<int>(now.tv_nsec / 10'000'000)};
}

void LocalSeconds::PrepareNext() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (next_.second != now.tv_sec + 1) next_ = Convert(now.tv_sec + 1);
}

LocalSeconds::Converted LocalSeconds::Convert(time_t second) {
  tm local{};
  localtime_r(&second, &local);
  return {second, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)};
}

ClockSync ReadKernelClockSync() noexcept {
  timex tx{};  // modes 0: a reading only, allowed to any user
  const int state = adjtimex(&tx);
  ClockSync sync;
  sync.synchronized = state != -1 && state != TIME_ERROR && (tx.status & STA_UNSYNC) == 0;
  sync.estimatedError = std::chrono::microseconds(tx.esterror);
  sync.maximumError = std::chrono::microseconds(tx.maxerror);
  return sync;
}

}  // namespace linux_platform

namespace {

// A full disk or a reader that went away shows only in the write's result
// and is no failure of the run.
bool IgnoredFailure(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EPIPE;
}

int ErrorNumberOf(int err) {
  if (err == ENXIO || err == ENODEV) return error::DeviceUnavailable;
  if (err == EACCES || err == EPERM) return error::PermissionDenied;
  return error::DeviceIoError;
}

[[noreturn]] void NotReady() {
  throw NumberedError(error::DeviceTimeout,
                      "standard output took no more bytes until the run was asked to stop (a full pipe "
                      "that nobody reads?); what it was given is cut short");
}

}  // namespace

void LinuxPlatform::WriteConsole(std::string_view bytes) {
  if (outputClosed_) return;
  while (!bytes.empty()) {
    if (console_.Terminal() && !MayWriteTerminal(console_.Descriptor())) NotReady();
    const ssize_t n = console_.Write(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (wait_.For(console_.Descriptor(), POLLOUT, linux_platform::RunWait::NoDeadline) == WaitEnd::StopRequest) NotReady();
      continue;
    }
    if (IgnoredFailure(errno)) return;
    throw NumberedError(ErrorNumberOf(errno));
  }
}

int LinuxPlatform::DiagnosticsColumns() {
  winsize size{};
  if (!diagnosticsTerminal_ || ::ioctl(2, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void LinuxPlatform::WriteDiagnostic(std::string_view bytes) noexcept {
  // The line just handed to the port may still wait for kernel work on
  // this processor (a pseudo-terminal's flush); letting it run first keeps
  // the status line from making the line late (measured: 25 us at the median).
  sched_yield();
  while (!bytes.empty()) {
    if (diagnostics_.Terminal() && !MayWriteTerminal(diagnostics_.Descriptor())) return;
    const ssize_t n = diagnostics_.Write(bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace zorvek
