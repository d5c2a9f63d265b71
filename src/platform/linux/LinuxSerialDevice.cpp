#include "platform/linux/LinuxSerialDevice.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "base/LineSpeeds.h"
#include "base/NumberedError.h"
#include "base/PortDevices.h"
#include "platform/linux/ClaimedSerialPort.h"
#include "platform/linux/LineDiscipline.h"
#include "platform/linux/SavedTerminalSettings.h"
#include "platform/linux/TermiosLine.h"

namespace zorvek::linux_platform {
namespace {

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
    throw NumberedError(error::BadPortSettings, std::string("refused the line settings: ") + std::strerror(errno));
  }
  termios taken{};
  if (tcgetattr(fd, &taken) != 0) {
    throw NumberedError(error::BadPortSettings, "its line settings cannot be read back");
  }
  if (const std::string refused = RefusedLineSetting(asked, taken); !refused.empty()) {
    throw NumberedError(error::BadPortSettings,
                        "the adapter refused " + refused + "; this tool needs 8N1 at " + LineSpeedsText() + " bit/s");
  }
  tcflush(fd, TCIFLUSH);
  return taken;
}

// Members are taken in declaration order and given back in reverse.
class LinuxSerialDevice : public SerialDevice {
 public:
  LinuxSerialDevice(const std::string& path, std::string_view choice, speed_t termiosSpeed)
      : fd_(path, choice), saved_(fd_.Get()), discipline_(ReadLineDiscipline(fd_.Get())) {
    if (!saved_.Saved()) throw NumberedError(error::DeviceUnavailable, "its terminal settings cannot be read");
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
  // The discipline is put back first: attaching one may change the rest.
  LineSettingsCheck KeepLineSettings() override {
    LineSettingsCheck check = KeepDiscipline();
    termios found{};
    // A device that cannot be read is the write's to report.
    if (tcgetattr(fd_.Get(), &found) != 0 || SameLineSettings(found, set_)) return check;
    check.changed = Joined(ChangedLineSettings(set_, found), check.changed);
    if (check.outcome == LineCheck::AsSet) check.outcome = LineCheck::SetAgain;
    termios taken{};
    if (tcsetattr(fd_.Get(), TCSANOW, &set_) != 0 || tcgetattr(fd_.Get(), &taken) != 0 ||
        !SameLineSettings(taken, set_)) {
      check.outcome = LineCheck::NotSetAgain;
    }
    return check;
  }

  void Release() noexcept override { GiveBack(); }

 private:
  // Kept as the run found it, whichever that was.
  LineSettingsCheck KeepDiscipline() {
    if (!discipline_) return {};
    const std::optional<int> found = ReadLineDiscipline(fd_.Get());
    if (!found || *found == *discipline_) return {};
    return {SetLineDiscipline(fd_.Get(), *discipline_) ? LineCheck::SetAgain : LineCheck::NotSetAgain,
            "the line discipline, the kernel's layer that the bytes pass (" + LineDisciplineName(*found) + ", not " +
                LineDisciplineName(*discipline_) + ")"};
  }

  static std::string Joined(std::string first, const std::string& second) {
    if (!first.empty() && !second.empty()) first += ", ";
    return first + second;
  }

  void GiveBack() noexcept {
    if (lines_) lines_->Drop();
    if (discipline_ && ReadLineDiscipline(fd_.Get()) != discipline_) (void)SetLineDiscipline(fd_.Get(), *discipline_);
    discipline_.reset();
    saved_.Restore();
    fd_.Release();
  }

  ClaimedSerialPort fd_;
  SavedTerminalSettings saved_;
  // The one found at the start; none when the device does not tell.
  std::optional<int> discipline_;
  termios set_{};
  std::optional<RaisedModemLines> lines_;
};

}  // namespace

std::string LinuxSerialDevicePath(int port) {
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

std::unique_ptr<SerialDevice> OpenLinuxSerialDevice(int port, int speed) {
  const std::string path = LinuxSerialDevicePath(port);
  const std::optional<speed_t> termiosSpeed = TermiosSpeed(speed);
  if (!termiosSpeed) {
    throw NumberedError(error::BadPortSettings, std::to_string(speed) + " bit/s is not a speed a line can be set to");
  }
  const std::string choice = "set " + std::string(PortDeviceOf(port).variable) + " to the calculator's port";
  return std::make_unique<LinuxSerialDevice>(path, choice, *termiosSpeed);
}

}  // namespace zorvek::linux_platform
