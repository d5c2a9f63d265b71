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
#include <cstring>
#include <optional>
#include <utility>

#include "base/LineSpeeds.h"
#include "base/PortDevices.h"
#include "platform/linux/NoAccessRemedy.h"
#include "platform/linux/OwnedDescriptor.h"
#include "platform/linux/PortLockHolder.h"
#include "platform/linux/SavedTerminalSettings.h"
#include "platform/linux/SerialDeviceCheck.h"
#include "platform/linux/TermiosLine.h"

namespace zorvek::linux_platform {
namespace {

// A step of the open that cannot be taken; what was taken so far is given
// back by its owner as this leaves the constructor.
struct Refusal {
  SerialOpenFault fault;
  std::string reason;
};

std::string ExclusiveReason(const std::string& path) {
  return "another program holds it in exclusive mode (fuser -v " + path + " shows which)";
}

std::string NoProcReason() {
  return "cannot be opened as it was checked: /proc is not mounted, and the tool opens the checked device "
         "through /proc/self/fd (mount -t proc proc /proc)";
}

// Opens the very file that was judged, through its O_PATH handle, so that
// a path swapped since then cannot bring another file to a read-write open.
int OpenJudged(const std::string& path, const DeviceCheck& checked) {
  const std::string judged = "/proc/self/fd/" + std::to_string(checked.handle.Get());
  const int fd = ::open(judged.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int error = errno;
  if (error == EACCES || error == EPERM) throw Refusal{SerialOpenFault::NoAccess, NoAccessReason(checked.file)};
  if (error == EBUSY) throw Refusal{SerialOpenFault::Busy, ExclusiveReason(path)};
  // Opening the path by name where /proc is missing would bring back the
  // swap that the handle shuts out.
  if (access("/proc/self/fd", F_OK) != 0) throw Refusal{SerialOpenFault::Unavailable, NoProcReason()};
  throw Refusal{SerialOpenFault::Unavailable,
                std::string("cannot be opened: ") + std::strerror(error) + " (is the adapter plugged in?)"};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
         (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Owned the moment open returns; then it must be the device that was
// checked, still a terminal, and in nobody's exclusive mode.
class OpenedDevice {
 public:
  OpenedDevice(const std::string& path, const DeviceCheck& checked) : fd_(OpenJudged(path, checked)) {
    struct stat st {};
    if (fstat(Get(), &st) != 0 || !SameFile(st, checked.file)) {
      throw Refusal{SerialOpenFault::Unavailable, "changed while it was being opened"};
    }
    if (isatty(Get()) == 0) throw Refusal{SerialOpenFault::Unavailable, "is not a terminal, so not a serial port"};
    int exclusive = 0;
    if (ioctl(Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
      throw Refusal{SerialOpenFault::Busy, ExclusiveReason(path)};
    }
  }
  int Get() const { return fd_.Get(); }
  void Close() noexcept { fd_.Reset(); }

 private:
  OwnedDescriptor fd_;
};

// The flock that keeps two runs apart; the kernel drops it on any death.
class PortLock {
 public:
  PortLock(int fd, const DeviceCheck& checked) : fd_(fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK) {
      fd_ = -1;  // a device without locks is still used
      return;
    }
    const std::string holder = DescribeLockHolder(checked.file);
    throw Refusal{SerialOpenFault::Busy,
                  "is in use: " + (holder.empty() ? std::string("another program") : holder) +
                      " holds its lock; stop it or choose another port"};
  }
  ~PortLock() { Unlock(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  void Unlock() noexcept {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
    fd_ = -1;
  }

 private:
  int fd_;
};

// DTR and RTS on while the port is held.
class RaisedModemLines {
 public:
  explicit RaisedModemLines(int fd) : fd_(fd) { Change(TIOCMBIS); }
  ~RaisedModemLines() { Drop(); }
  RaisedModemLines(const RaisedModemLines&) = delete;
  RaisedModemLines& operator=(const RaisedModemLines&) = delete;
  void Drop() noexcept {
    if (fd_ < 0) return;
    Change(TIOCMBIC);
    fd_ = -1;
  }

 private:
  void Change(unsigned long request) const noexcept {
    int lines = TIOCM_DTR | TIOCM_RTS;
    // A pseudo-terminal has no modem lines and says so; that is no fault.
    (void)ioctl(fd_, request, &lines);
  }
  int fd_;
};

// Programs the line and reads it back: POSIX lets tcsetattr succeed when
// the device took only part of what was asked. What was read back is the
// line as set, to be kept for the run.
termios ProgramLine(int fd, const termios& saved, speed_t termiosSpeed) {
  const termios asked = RawLineSettings(saved, termiosSpeed);
  if (tcsetattr(fd, TCSANOW, &asked) != 0) {
    throw Refusal{SerialOpenFault::SettingsRefused,
                  std::string("refused the line settings: ") + std::strerror(errno)};
  }
  termios taken{};
  if (tcgetattr(fd, &taken) != 0) {
    throw Refusal{SerialOpenFault::SettingsRefused, "its line settings cannot be read back"};
  }
  if (const std::string refused = RefusedLineSetting(asked, taken); !refused.empty()) {
    throw Refusal{SerialOpenFault::SettingsRefused,
                  "the adapter refused " + refused + "; this tool needs 8N1 at " + LineSpeedsText() + " bit/s"};
  }
  tcflush(fd, TCIFLUSH);
  return taken;
}

// Members are taken in declaration order and given back in reverse.
class LinuxSerialDevice : public SerialDevice {
 public:
  LinuxSerialDevice(const std::string& path, const DeviceCheck& checked, speed_t termiosSpeed)
      : fd_(path, checked),
        lock_(fd_.Get(), checked),
        saved_(fd_.Get()) {
    if (!saved_.Saved()) throw Refusal{SerialOpenFault::Unavailable, "its terminal settings cannot be read"};
    set_ = ProgramLine(fd_.Get(), saved_.Settings(), termiosSpeed);
    lines_.emplace(fd_.Get());
  }
  ~LinuxSerialDevice() override { GiveBack(); }

  SerialWriteResult Write(std::string_view bytes) override {
    for (;;) {
      const ssize_t n = ::write(fd_.Get(), bytes.data(), bytes.size());
      if (n >= 0) return {static_cast<std::size_t>(n), SerialWriteStatus::Progress};
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return {0, SerialWriteStatus::WouldBlock};
      return {0, SerialWriteStatus::Gone};
    }
  }

  bool WaitWritable(std::chrono::milliseconds limit) override {
    pollfd p{fd_.Get(), POLLOUT, 0};
    int n;
    do {
      n = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (n < 0 && errno == EINTR);
    return n > 0;
  }

  std::size_t QueuedOutputBytes() override {
    int queued = 0;
    if (ioctl(fd_.Get(), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  // Any other opener of the device may change its settings; the line goes
  // out as the tool set it all the same.
  LineSettingsCheck KeepLineSettings() override {
    termios found{};
    // A device that cannot be read is the write's to report.
    if (tcgetattr(fd_.Get(), &found) != 0 || SameLineSettings(found, set_)) return {};
    LineSettingsCheck check{LineCheck::SetAgain, ChangedLineSettings(set_, found)};
    termios taken{};
    if (tcsetattr(fd_.Get(), TCSANOW, &set_) != 0 || tcgetattr(fd_.Get(), &taken) != 0 ||
        !SameLineSettings(taken, set_)) {
      check.outcome = LineCheck::NotSetAgain;
    }
    return check;
  }

  void Release() noexcept override { GiveBack(); }

 private:
  void GiveBack() noexcept {
    if (lines_) lines_->Drop();
    saved_.Restore();
    lock_.Unlock();
    fd_.Close();
  }

  OpenedDevice fd_;
  PortLock lock_;
  SavedTerminalSettings saved_;
  termios set_{};
  std::optional<RaisedModemLines> lines_;
};

// The device of the port, or why there is none to look at.
std::optional<std::string> DevicePath(int port, std::string& variable) {
  const PortDevice device = PortDeviceOf(port);
  variable = device.variable;
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) return std::string(device.defaultPath);
  if (*value == '\0') return std::nullopt;
  return value;
}

}  // namespace

SerialOpenResult OpenLinuxSerialDevice(int port, int speed) {
  std::string variable;
  const std::optional<std::string> path = DevicePath(port, variable);
  if (!path) {
    // A typo such as ZORVEK_COM1=$UNSET must not fall back to a real UART.
    return {nullptr, SerialOpenFault::Unavailable, {},
            variable + " is set but empty; set it to the calculator's port (ls /dev/serial/by-id/), or unset it"};
  }
  const std::optional<speed_t> termiosSpeed = TermiosSpeed(speed);
  if (!termiosSpeed) {
    return {nullptr, SerialOpenFault::SettingsRefused, *path,
            std::to_string(speed) + " bit/s is not a speed this tool sets"};
  }
  const DeviceCheck checked = CheckBeforeOpen(*path, variable);
  if (checked.fault != SerialOpenFault::None) return {nullptr, checked.fault, *path, checked.reason};
  try {
    return {std::make_unique<LinuxSerialDevice>(*path, checked, *termiosSpeed), SerialOpenFault::None, *path, {}};
  } catch (Refusal& refusal) {
    return {nullptr, refusal.fault, *path, std::move(refusal.reason)};
  }
}

}  // namespace zorvek::linux_platform
