#include "platform/linux/port/DeviceCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/port/LockFiles.h"
#include "platform/linux/port/Refusal.h"

namespace zorvek::linux_platform {

namespace {

constexpr unsigned TtyAuxMajor = 5;  // 5:0 /dev/tty, 5:1 /dev/console, 5:2 /dev/ptmx
constexpr unsigned VirtualConsoleMajor = 4;
constexpr unsigned LastVirtualConsoleMinor = 63;
constexpr unsigned LegacyPtyMasterMajor = 2;

bool InRange(unsigned value, unsigned first, unsigned last) { return value >= first && value <= last; }

[[noreturn]] void Refuse(int number, std::string reason) { throw NumberedError(number, std::move(reason)); }

[[noreturn]] void RefuseWrong(int number, std::string_view what) {
  throw WrongDevice(number, std::string(what) + ", not a serial port");
}

// A pty lives as long as the bridge that made it (socat, a virtual
// machine's serial port), and its name, or the link to it, goes with it.
std::string DoesNotExist(const std::string& path) {
  std::string name = path;
  for (int links = 0; links < 8 && !name.starts_with("/dev/pts/"); ++links) {
    char target[4096];
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length <= 0) break;
    const std::string_view read(target, static_cast<std::size_t>(length));
    name = read.starts_with('/') ? std::string(read) : name.substr(0, name.rfind('/') + 1) + std::string(read);
  }
  if (name.starts_with("/dev/pts/")) {
    return "does not exist: the pseudo-terminal " + name +
           " is gone, and the bridge that made it (such as socat) with it; start the bridge again";
  }
  return "does not exist (is the adapter plugged in? ls /dev/serial/by-id/)";
}

bool SameDevice(const std::string& path, dev_t device) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

// True when the device number is the system console or one of the
// terminals it is currently shown on.
bool IsSystemConsole(dev_t device) {
  if (SameDevice("/dev/console", device)) return true;
  std::ifstream active("/sys/class/tty/console/active");
  std::string name;
  while (active >> name) {
    if (SameDevice("/dev/" + name, device)) return true;
  }
  return false;
}

// The kernel's encoding of a device number in /proc/PID/stat.
dev_t DecodeTerminal(unsigned long number) {
  const auto major = static_cast<unsigned>((number >> 8) & 0xfff);
  const auto minor = static_cast<unsigned>((number & 0xff) | ((number >> 12) & 0xfff00));
  return makedev(major, minor);
}

std::optional<dev_t> ReadControllingTerminal(int directory, const char* statPath) {
  const OwnedDescriptor fd(::openat(directory, statPath, O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  // The command name is at most 64 bytes; the fields wanted follow it.
  std::array<char, 512> buffer{};
  const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
  if (got <= 0) return std::nullopt;
  return ControllingTerminalIn({buffer.data(), static_cast<std::size_t>(got)});
}

// The tool's own terminal: that of standard input, output or error, or the
// controlling terminal.
bool IsOwnTerminal(dev_t device) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) return true;
  }
  return device != 0 && ReadControllingTerminal(AT_FDCWD, "/proc/self/stat") == device;
}

void CheckCharDevice(const struct stat& file) {
  const unsigned major = ::major(file.st_rdev);
  const unsigned minor = ::minor(file.st_rdev);
  switch (KindOfCharDevice(major, minor, ListedAsTerminal(major, minor))) {
    case CharDeviceKind::TerminalMaster:
      RefuseWrong(error::DeviceUnavailable, "is a terminal master (name the slave end, such as /dev/pts/N)");
    case CharDeviceKind::OtherDevice:
      RefuseWrong(error::DeviceUnavailable, "is a device of another kind (character device " + std::to_string(major) +
                                                ":" + std::to_string(minor) + ")");
    case CharDeviceKind::ControllingTerminal:
      RefuseWrong(error::PortInUse, "is this tool's own terminal");
    case CharDeviceKind::SystemConsole:
    case CharDeviceKind::VirtualConsole:
      RefuseWrong(error::PortInUse, "is a screen of this machine's console");
    case CharDeviceKind::Port:
      break;
  }
  if (IsOwnTerminal(file.st_rdev)) {
    RefuseWrong(error::PortInUse,
                "is this tool's own terminal (that of its standard input, output or error, or its controlling "
                "terminal)");
  }
  if (IsSystemConsole(file.st_rdev)) {
    throw WrongDevice(error::PortInUse, "carries the system console, which is never opened as a port");
  }
}

// The leader of the session whose terminal is `terminal`, among the
// processes this pid namespace shows; only a leader takes a terminal, and
// getsid() tells one without opening its stat.
std::optional<pid_t> LeaderOn(dev_t terminal) {
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir("/proc"), closedir);
  if (!processes) return std::nullopt;
  while (const dirent* entry = readdir(processes.get())) {
    pid_t pid = 0;
    if (!ReadNumber(entry->d_name, pid) || pid <= 0 || getsid(pid) != pid) continue;
    const std::string statPath = std::string(entry->d_name) + "/stat";
    if (ReadControllingTerminal(dirfd(processes.get()), statPath.c_str()) == terminal) return pid;
  }
  return std::nullopt;
}

}  // namespace

DeviceCheck CheckBeforeOpen(const std::string& path) {
  // O_PATH looks the file up without opening it: no driver, no FIFO end,
  // no watchdog sees anything.
  OwnedDescriptor handle(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat file {};
  if (handle.Get() < 0 || fstat(handle.Get(), &file) != 0) {
    const int cause = errno;
    if (cause == ENOENT) {
      Refuse(error::DeviceUnavailable, DoesNotExist(path));
    }
    if (cause == EACCES) {
      Refuse(error::PermissionDenied, "a directory on its path may not be searched by this user");
    }
    Refuse(error::DeviceUnavailable, "cannot be looked up: " + OpenFailureCause(cause));
  }
  if (!S_ISCHR(file.st_mode)) RefuseWrong(error::DeviceUnavailable, "is " + std::string(FileKindName(file.st_mode)));
  CheckCharDevice(file);
  return {std::move(handle), file};
}

CharDeviceKind KindOfCharDevice(unsigned major, unsigned minor, bool listedAsTerminal) {
  if (major == TtyAuxMajor && minor == 0) return CharDeviceKind::ControllingTerminal;
  if (major == TtyAuxMajor && minor == 1) return CharDeviceKind::SystemConsole;
  if (major == TtyAuxMajor && minor == 2) return CharDeviceKind::TerminalMaster;
  if (major == LegacyPtyMasterMajor || InRange(major, 128, 135)) return CharDeviceKind::TerminalMaster;
  if (major == VirtualConsoleMajor && minor <= LastVirtualConsoleMinor) {
    return CharDeviceKind::VirtualConsole;
  }
  // The majors of pseudo-terminal slaves, /dev/pts/N.
  if (InRange(major, 136, 143)) return CharDeviceKind::Port;
  return listedAsTerminal ? CharDeviceKind::Port : CharDeviceKind::OtherDevice;
}

bool ListedAsTerminal(unsigned major, unsigned minor) {
  const std::string entry = "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor);
  std::array<char, 512> target{};
  const ssize_t n = readlink(entry.c_str(), target.data(), target.size() - 1);
  if (n <= 0) return false;
  // e.g. ../../devices/pci0000:00/.../ttyUSB0/tty/ttyUSB0
  return std::string_view(target.data(), static_cast<std::size_t>(n)).find("/tty/") != std::string_view::npos;
}

std::optional<dev_t> ControllingTerminalIn(std::string_view stat) {
  // "pid (command) state ppid pgrp session tty_nr ...".
  const std::optional<std::string_view> fields = StatFieldsAfterName(stat);
  if (!fields) return std::nullopt;
  std::string_view rest = *fields;
  for (int skipped = 0; skipped < 4; ++skipped) NextField(rest);  // state, parent, group, session
  long terminal = 0;
  if (!ReadNumber(NextField(rest), terminal)) return std::nullopt;
  return terminal == 0 ? 0 : DecodeTerminal(static_cast<unsigned long>(terminal) & 0xffffffffUL);
}

// The kernel tells another session's terminal only to a session leader
// without one that asks to make it its own (TIOCSCTTY refuses with EPERM),
// and tells nobody whose it is; a scan of /proc could miss a session begun
// outside this pid namespace, or take a pty of another devpts instance for
// this one, and costs a read of every session leader. The child, a leader
// of its own new session, gives a terminal it took back at once: left to
// its exit, a real line would be hung up. The kernel's hang-up signal then
// goes to the child's own group, where it is held off as in the run.
std::optional<bool> IsASessionsTerminal(int fd) {
  const pid_t child = fork();
  if (child == 0) {
    if (setsid() < 0) _exit(2);
    if (ioctl(fd, TIOCSCTTY, 0) != 0) _exit(errno == EPERM ? 1 : 2);
    (void)ioctl(fd, TIOCNOTTY);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return std::nullopt;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Without a child to ask (at the limit of processes), the scan alone tells.
void RefuseASessionsTerminal(int fd, const struct stat& file) {
  const std::optional<bool> told = IsASessionsTerminal(fd);
  if (told == false) return;
  const std::optional<pid_t> leader = LeaderOn(file.st_rdev);
  if (!told && !leader) return;
  throw WrongDevice(error::PortInUse, "is a session's controlling terminal" +
                                          (leader ? ", led by " + DescribeProcess(*leader) : std::string()) +
                                          ": a getty or a shell runs on it");
}

}  // namespace zorvek::linux_platform
