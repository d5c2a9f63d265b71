#include "platform/linux/LinuxSerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/SystemConsole.h"

namespace zorvek::linux_platform {
namespace {

speed_t SpeedConstant(int bitsPerSecond) {
  switch (bitsPerSecond) {
    case 75: return B75;
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    default: return B9600;
  }
}

SerialOpenFault FaultFromErrno(int err) {
  if (err == EACCES || err == EPERM) return SerialOpenFault::NoAccess;
  if (err == EBUSY) return SerialOpenFault::Busy;
  return SerialOpenFault::Unavailable;
}

// Raw 8N1 at the speed, no flow control, no hang-up on close.
termios LineSettings(const termios& original, int bitsPerSecond) {
  termios t = original;
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, SpeedConstant(bitsPerSecond));
  cfsetospeed(&t, SpeedConstant(bitsPerSecond));
  return t;
}

void SetModemLines(int fd, unsigned long request) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  // A pseudo-terminal has no modem lines and says so; that is no fault.
  (void)ioctl(fd, request, &lines);
}

class LinuxSerialDevice : public SerialDevice {
 public:
  LinuxSerialDevice(int fd, const termios& saved, bool wasExclusive)
      : fd_(fd), saved_(saved), wasExclusive_(wasExclusive) {}
  ~LinuxSerialDevice() override { GiveBack(); }

  SerialWriteResult Write(std::string_view bytes) override {
    for (;;) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n >= 0) return {static_cast<std::size_t>(n), SerialWriteStatus::Progress};
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return {0, SerialWriteStatus::WouldBlock};
      return {0, SerialWriteStatus::Gone};
    }
  }

  bool WaitWritable(std::chrono::milliseconds limit) override {
    pollfd p{fd_, POLLOUT, 0};
    int n;
    do {
      n = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (n < 0 && errno == EINTR);
    return n > 0;
  }

  std::size_t QueuedOutputBytes() override {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  void Release() noexcept override { GiveBack(); }

 private:
  void GiveBack() noexcept {
    if (fd_ < 0) return;
    SetModemLines(fd_, TIOCMBIC);
    tcsetattr(fd_, TCSANOW, &saved_);
    if (!wasExclusive_) (void)ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  termios saved_;
  bool wasExclusive_;
};

// Everything short of changing the device: so far a failure leaves no trace.
SerialOpenFault CheckDevice(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FaultFromErrno(errno);
  if (!S_ISCHR(st.st_mode)) return SerialOpenFault::Unavailable;
  if (IsSystemConsole(st.st_rdev)) return SerialOpenFault::Busy;
  return SerialOpenFault::None;
}

SerialOpenResult Fail(int fd, SerialOpenFault fault) {
  if (fd >= 0) ::close(fd);
  return {nullptr, fault, {}};
}

}  // namespace

std::string SerialDevicePath(int port) {
  const char* name = port == 2 ? "ZORVEK_COM2" : "ZORVEK_COM1";
  if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

SerialOpenResult OpenLinuxSerialDevice(const std::string& path, int bitsPerSecond) {
  if (const SerialOpenFault fault = CheckDevice(path); fault != SerialOpenFault::None) {
    return {nullptr, fault, {}};
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {nullptr, FaultFromErrno(errno), {}};

  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
    return Fail(fd, SerialOpenFault::Unavailable);
  }
  if (IsSystemConsole(st.st_rdev)) return Fail(fd, SerialOpenFault::Busy);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return Fail(fd, SerialOpenFault::Busy);
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return Fail(fd, SerialOpenFault::Unavailable);

  int exclusive = 0;
  const bool wasExclusive = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  (void)ioctl(fd, TIOCEXCL);
  const termios line = LineSettings(saved, bitsPerSecond);
  if (tcsetattr(fd, TCSANOW, &line) != 0) {
    if (!wasExclusive) (void)ioctl(fd, TIOCNXCL);
    return Fail(fd, SerialOpenFault::Unavailable);
  }
  tcflush(fd, TCIFLUSH);
  SetModemLines(fd, TIOCMBIS);
  return {std::make_unique<LinuxSerialDevice>(fd, saved, wasExclusive), SerialOpenFault::None, {}};
}

}  // namespace zorvek::linux_platform
