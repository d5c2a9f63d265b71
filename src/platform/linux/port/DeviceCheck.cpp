#include "platform/linux/port/DeviceCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/NumberedError.h"
#include "platform/linux/Files.h"
#include "platform/linux/port/LockFiles.h"
#include "platform/linux/port/Refusal.h"

namespace zorvek::linux_platform {

namespace {

[[noreturn]] void Refuse(int number, std::string reason) { throw NumberedError(number, std::move(reason)); }

std::string NotAPort(std::string_view what, std::string_view choice) {
  return std::string(what) + ", not a serial port (" + std::string(choice) +
         "; ls /dev/serial/by-id/ lists USB adapters)";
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

std::string_view FileKind(mode_t mode) {
  if (S_ISREG(mode)) return "is a regular file";
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISBLK(mode)) return "is a block device";
  return "is no device";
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

DeviceCheck CheckCharDevice(OwnedDescriptor handle, const struct stat& file, std::string_view choice) {
  const unsigned major = ::major(file.st_rdev);
  const unsigned minor = ::minor(file.st_rdev);
  switch (KindOfCharDevice(major, minor, ListedAsTerminal(major, minor))) {
    case CharDeviceKind::TerminalMaster:
      Refuse(error::DeviceUnavailable,
             NotAPort("is a terminal master (name the slave end, such as /dev/pts/N)", choice));
    case CharDeviceKind::OtherDevice:
      Refuse(error::DeviceUnavailable, NotAPort("is a device of another kind (character device " +
                                                    std::to_string(major) + ":" + std::to_string(minor) + ")",
                                                choice));
    case CharDeviceKind::ControllingTerminal:
      Refuse(error::PortInUse, NotAPort("is this tool's own terminal", choice));
    case CharDeviceKind::SystemConsole:
    case CharDeviceKind::VirtualConsole:
      Refuse(error::PortInUse, NotAPort("is a screen of this machine's console", choice));
    case CharDeviceKind::Port:
      break;
  }
  if (IsOwnTerminal(file.st_rdev)) {
    Refuse(error::PortInUse, NotAPort("is this tool's own terminal (that of its standard input, output "
                                      "or error, or its controlling terminal)",
                                      choice));
  }
  if (IsSystemConsole(file.st_rdev)) {
    Refuse(error::PortInUse,
           "carries the system console, which is never opened as a port (" + std::string(choice) + ")");
  }
  // A getty or a login's shell reads it, and its screen would show the
  // lines; not even its settings may change.
  if (const std::optional<pid_t> session = SessionOnTerminal(file)) {
    Refuse(error::PortInUse, "is a session's controlling terminal, led by " + DescribeProcess(*session) +
                                 ": a getty or a shell runs on it (" + std::string(choice) + ")");
  }
  return {std::move(handle), file};
}

}  // namespace

bool IsOwnTerminal(dev_t device) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) return true;
  }
  return OwnControllingTerminal() == device;
}

DeviceCheck CheckBeforeOpen(const std::string& path, std::string_view choice) {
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
  if (!S_ISCHR(file.st_mode)) Refuse(error::DeviceUnavailable, NotAPort(FileKind(file.st_mode), choice));
  return CheckCharDevice(std::move(handle), file, choice);
}

namespace {

constexpr unsigned TtyAuxMajor = 5;  // 5:0 /dev/tty, 5:1 /dev/console, 5:2 /dev/ptmx
constexpr unsigned VirtualConsoleMajor = 4;
constexpr unsigned LastVirtualConsoleMinor = 63;
constexpr unsigned LegacyPtyMasterMajor = 2;

bool InRange(unsigned value, unsigned first, unsigned last) { return value >= first && value <= last; }

}  // namespace

CharDeviceKind KindOfCharDevice(unsigned major, unsigned minor, bool listedAsTerminal) {
  if (major == TtyAuxMajor && minor == 0) return CharDeviceKind::ControllingTerminal;
  if (major == TtyAuxMajor && minor == 1) return CharDeviceKind::SystemConsole;
  if (major == TtyAuxMajor && minor == 2) return CharDeviceKind::TerminalMaster;
  if (major == LegacyPtyMasterMajor || InRange(major, 128, 135)) return CharDeviceKind::TerminalMaster;
  if (major == VirtualConsoleMajor && minor <= LastVirtualConsoleMinor) {
    return CharDeviceKind::VirtualConsole;
  }
  if (IsPtySlaveMajor(major)) return CharDeviceKind::Port;
  return listedAsTerminal ? CharDeviceKind::Port : CharDeviceKind::OtherDevice;
}

bool IsPtySlaveMajor(unsigned major) { return InRange(major, 136, 143); }

bool ListedAsTerminal(unsigned major, unsigned minor) {
  const std::string entry = "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor);
  std::array<char, 512> target{};
  const ssize_t n = readlink(entry.c_str(), target.data(), target.size() - 1);
  if (n <= 0) return false;
  // e.g. ../../devices/pci0000:00/.../ttyUSB0/tty/ttyUSB0
  return std::string_view(target.data(), static_cast<std::size_t>(n)).find("/tty/") != std::string_view::npos;
}

namespace {

// The kernel's encoding of a device number in /proc/PID/stat.
dev_t DecodeTerminal(unsigned long number) {
  const auto major = static_cast<unsigned>((number >> 8) & 0xfff);
  const auto minor = static_cast<unsigned>((number & 0xff) | ((number >> 12) & 0xfff00));
  return makedev(major, minor);
}

std::optional<ProcessTerminal> ReadProcessTerminal(int directory, const char* statPath) {
  const int fd = ::openat(directory, statPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The command name is at most 64 bytes; the fields wanted follow it.
  std::array<char, 512> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (got <= 0) return std::nullopt;
  return ParseProcessTerminal({buffer.data(), static_cast<std::size_t>(got)});
}

// The initial pid namespace's inode number, fixed by the kernel.
constexpr ino_t InitialPidNamespace = 0xEFFFFFFCU;

// A session begun outside this pid namespace shows as session 0. In the
// initial namespace none can be, and session 0 is that of the kernel's own
// threads, which never have a terminal.
bool SessionsMayBeginOutside() {
  struct stat namespaceFile {};
  return stat("/proc/self/ns/pid", &namespaceFile) != 0 || namespaceFile.st_ino != InitialPidNamespace;
}

// Only a session's leader takes a controlling terminal, and when it gives
// it up or ends, every process of its session loses it: a terminal that
// any process has is its session leader's too. getsid() tells a leader
// without opening its stat; a session with no leader to be seen here is
// read on each of its processes.
bool MayShowASessionsTerminal(pid_t pid, bool sessionsMayBeginOutside) {
  const pid_t session = getsid(pid);
  return session == pid || (session == 0 && sessionsMayBeginOutside);
}

// True when the process's standard streams hold a pty of the terminal's
// number, and hold it only on another devpts instance: a getty or a shell
// has its terminal there. A process whose streams cannot be read, or hold
// none, is taken to be on this one.
bool HeldOnlyElsewhere(const char* process, const struct stat& terminal) {
  bool elsewhere = false;
  for (int fd = 0; fd <= 2; ++fd) {
    // Room for any directory entry's name, though only a pid's gets here.
    std::array<char, sizeof "/proc//fd/" + NAME_MAX + 12> path{};
    (void)std::snprintf(path.data(), path.size(), "/proc/%s/fd/%d", process, fd);
    struct stat held {};
    if (stat(path.data(), &held) != 0 || !S_ISCHR(held.st_mode) || held.st_rdev != terminal.st_rdev) continue;
    if (held.st_dev == terminal.st_dev && held.st_ino == terminal.st_ino) return false;
    elsewhere = true;
  }
  return elsewhere;
}

}  // namespace

std::optional<ProcessTerminal> ParseProcessTerminal(std::string_view stat) {
  // "pid (command) state ppid pgrp session tty_nr ...".
  const std::optional<std::string_view> fields = StatFieldsAfterName(stat);
  if (!fields) return std::nullopt;
  std::string_view rest = *fields;
  NextField(rest);  // state
  NextField(rest);  // parent
  NextField(rest);  // process group
  ProcessTerminal found;
  long terminal = 0;
  if (!ReadNumber(NextField(rest), found.session) || !ReadNumber(NextField(rest), terminal)) return std::nullopt;
  found.terminal = terminal == 0 ? 0 : DecodeTerminal(static_cast<unsigned long>(terminal) & 0xffffffffUL);
  return found;
}

std::optional<dev_t> OwnControllingTerminal() {
  const std::optional<ProcessTerminal> own = ReadProcessTerminal(AT_FDCWD, "/proc/self/stat");
  if (!own || own->terminal == 0) return std::nullopt;
  return own->terminal;
}

std::optional<pid_t> SessionOnTerminal(const struct stat& terminal) {
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir("/proc"), closedir);
  if (!processes) return std::nullopt;
  const int directory = dirfd(processes.get());
  const bool sessionsMayBeginOutside = SessionsMayBeginOutside();
  const bool pty = IsPtySlaveMajor(major(terminal.st_rdev));
  while (const dirent* entry = readdir(processes.get())) {
    pid_t pid = 0;
    if (!ReadNumber(entry->d_name, pid) || pid <= 0 || !MayShowASessionsTerminal(pid, sessionsMayBeginOutside)) continue;
    const std::string statPath = std::string(entry->d_name) + "/stat";
    const std::optional<ProcessTerminal> process = ReadProcessTerminal(directory, statPath.c_str());
    if (!process || process->terminal == 0 || process->terminal != terminal.st_rdev) continue;
    if (pty && HeldOnlyElsewhere(entry->d_name, terminal)) continue;
    return process->session;
  }
  return std::nullopt;
}

}  // namespace zorvek::linux_platform
