#include "platform/linux/port/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "base/RunSettings.h"
#include "base/NumberedError.h"
#include "platform/linux/Files.h"
#include "platform/linux/port/DeviceCheck.h"
#include "platform/linux/port/LineSettings.h"
#include "platform/linux/port/LockFiles.h"
#include "platform/linux/port/Refusal.h"
#include "platform/linux/terminal/TerminalSettings.h"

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

std::string ExclusiveReason(const std::string& path) {
  return "another program holds it in exclusive mode (fuser -v " + path + " shows which)";
}

std::string HandleLink(const DeviceCheck& checked) { return "/proc/self/fd/" + std::to_string(checked.handle.Get()); }

// The device the path led to when it was checked, for its lock file's name.
std::string DeviceBehind(const std::string& path, const DeviceCheck& checked) {
  std::array<char, PATH_MAX> target{};
  const ssize_t n = readlink(HandleLink(checked).c_str(), target.data(), target.size() - 1);
  if (n > 0) return {target.data(), static_cast<std::size_t>(n)};
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Opens the very file that was checked, through its O_PATH handle, so that
// a path swapped since then cannot bring another file to a read-write open.
int OpenChecked(const std::string& path, const DeviceCheck& checked) {
  const int fd = ::open(HandleLink(checked).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int cause = errno;
  if (cause == EACCES || cause == EPERM) throw NumberedError(error::PermissionDenied, NoAccessReason(checked.file));
  if (cause == EBUSY) throw NumberedError(error::PortInUse, ExclusiveReason(path));
  // Opening the path by name where /proc is missing would bring back the
  // swap that the handle shuts out.
  if (access("/proc/self/fd", F_OK) != 0) {
    throw NumberedError(error::DeviceUnavailable,
                        "cannot be opened as it was checked: /proc is not mounted, and the tool opens the checked "
                        "device through /proc/self/fd (mount -t proc proc /proc)");
  }
  throw NumberedError(error::DeviceUnavailable, "cannot be opened: " + OpenFailureCause(cause));
}

// The flock that keeps two runs apart; the kernel drops it on any death,
// and with the descriptor's close. A device without locks is still used.
void TakeFlock(int fd, const DeviceCheck& checked) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
  const std::string holder = DescribeLockHolder(checked.file);
  throw NumberedError(error::PortInUse, "is in use: " + (holder.empty() ? std::string("another program") : holder) +
                                            " holds its lock; stop it or choose another port");
}

constexpr long BitsPerCharacter = 10;  // start, eight data, stop
// What a dead adapter may add to the close beyond the queue's own time.
constexpr std::chrono::seconds DrainGrace{1};

// Members are taken in declaration order and given back in reverse.
class SerialPort : public SerialDevice {
 public:
  SerialPort(const std::string& path, speed_t termiosSpeed, int speed, RunWait& wait)
      : wait_(wait),
        speed_(speed),
        fd_(path, "set ZORVEK_COM1 or ZORVEK_COM2 to the calculator's port"),
        saved_(fd_.Get()),
        discipline_(ReadLineDiscipline(fd_.Get())) {
    if (!saved_.Saved()) throw NumberedError(error::DeviceUnavailable, "its terminal settings cannot be read");
    set_ = ProgramLine(fd_.Get(), saved_.Settings(), termiosSpeed);
    lines_.emplace(fd_.Get());
  }
  ~SerialPort() override { GiveBack(); }

  SerialWriteResult Write(std::string_view bytes) override {
    for (;;) {
      const ssize_t n = ::write(fd_.Get(), bytes.data(), bytes.size());
      if (n > 0) lastWrite_ = static_cast<std::size_t>(n);
      if (n >= 0) return {static_cast<std::size_t>(n), SerialWriteStatus::Progress};
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return {0, SerialWriteStatus::WouldBlock};
      return {0, SerialWriteStatus::Gone};
    }
  }

  WaitEnd WaitWritable(std::chrono::milliseconds limit) override {
    return wait_.For(fd_.Get(), POLLOUT, std::chrono::steady_clock::now() + limit);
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

  void Release() noexcept override {
    if (fd_.Get() >= 0) Drain();
    GiveBack();
  }

 private:
  // Bounded on the monotonic clock by the queue's own time on the line and
  // the grace, looked at again each time what was left should have gone.
  // A stop request leaves the last line its time, so that it reaches the
  // calculator whole, and drops what is queued before it: with the far
  // end's flow stopped nothing of it would leave anyway.
  void Drain() noexcept {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point bound = start + LineTime(Queued()) + DrainGrace;
    std::size_t left = Queued();
    for (; left > 0 && Clock::now() < bound; left = Queued()) {
      if (wait_.StopRequested()) bound = std::min(bound, start + LineTime(std::min(left, lastWrite_)));
      wait_.Sleep(std::min(bound, Clock::now() + LineTime(left)));
    }
    // What is left would hold the close in the driver (its closing wait).
    if (left > 0) tcflush(fd_.Get(), TCOFLUSH);
    // The adapter's own buffer and the last stop bit.
    wait_.Sleep(Clock::now() + LineTime(2));
  }

  std::size_t Queued() const {
    int queued = 0;
    if (ioctl(fd_.Get(), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  std::chrono::microseconds LineTime(std::size_t bytes) const {
    return std::chrono::microseconds(static_cast<long>(bytes) * BitsPerCharacter * 1'000'000 / speed_);
  }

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

  RunWait& wait_;
  int speed_;
  std::size_t lastWrite_ = 0;
  ClaimedSerialPort fd_;
  SavedTerminalSettings saved_;
  // The one found at the start; none when the device does not tell.
  std::optional<int> discipline_;
  termios set_{};
  std::optional<RaisedModemLines> lines_;
};

}  // namespace

std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& path, int speed, RunWait& wait) {
  const std::optional<speed_t> termiosSpeed = TermiosSpeed(speed);
  if (!termiosSpeed) {
    throw NumberedError(error::BadPortSettings, std::to_string(speed) + " bit/s is not a speed a line can be set to");
  }
  return std::make_unique<SerialPort>(path, *termiosSpeed, speed, wait);
}

// Locked by file before it is opened: opening a port raises its modem
// lines, which its holder's far end would see. Once open, it must be the
// device that was checked, still a terminal and no session's; a holder by
// flock is named before exclusive mode, which root's opens pass, is looked
// at. The checked file's handle is needed only to reach it; the open
// descriptor is all the run keeps.
ClaimedSerialPort::ClaimedSerialPort(const std::string& path, std::string_view choice) try {
  const DeviceCheck checked = CheckBeforeOpen(path);
  lockFiles_.Take(LockDirectory(), LockFileNames(path, DeviceBehind(path, checked)));
  fd_.Reset(OpenChecked(path, checked));
  struct stat opened {};
  if (fstat(fd_.Get(), &opened) != 0 || !SameFile(opened, checked.file)) {
    throw NumberedError(error::DeviceUnavailable, "changed while it was being opened");
  }
  if (isatty(fd_.Get()) == 0) throw NumberedError(error::DeviceUnavailable, "is not a terminal, so not a serial port");
  TakeFlock(fd_.Get(), checked);
  RefuseASessionsTerminal(fd_.Get(), checked.file);
  int exclusive = 0;
  if (ioctl(fd_.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    throw NumberedError(error::PortInUse, ExclusiveReason(path));
  }
  // A device that refuses it is still used: the flock and the lock files
  // keep other takers off.
  if (ioctl(fd_.Get(), TIOCEXCL) == 0) exclusive_.emplace(EmergencyGiveBack::ExclusiveMode{fd_.Get()});
} catch (const WrongDevice& refusal) {
  throw NumberedError(refusal.Number(), std::string(refusal.Detail()) + " (" + std::string(choice) +
                                            "; ls /dev/serial/by-id/ lists USB adapters)");
}

// Exclusive mode lives on the terminal, not on the descriptor: a pty's
// slave would keep it for as long as its master is open.
void ClaimedSerialPort::Release() noexcept {
  if (fd_.Valid()) {
    (void)ioctl(fd_.Get(), TIOCNXCL);
    exclusive_.reset();
    flock(fd_.Get(), LOCK_UN);
  }
  fd_.Reset();
  lockFiles_.Release();
}

}  // namespace zorvek::linux_platform
