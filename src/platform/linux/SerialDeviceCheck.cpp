/*
 * Turns a path into a held character device or a thrown NumberedError. CheckBeforeOpen looks the
 * path up and sorts out lookup failures and files that are no character device; CheckCharDevice
 * then judges the device by its number and by who uses it. All checks after the lookup work on the
 * one stat taken through the handle, so they speak of the same file that the caller receives. The
 * refusals run from the cheap and specific to the scan of /proc, and the first that applies
 * supplies the message.
 */
#include "platform/linux/SerialDeviceCheck.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <utility>

#include "base/NumberedError.h"
#include "platform/linux/CharDeviceKind.h"
#include "platform/linux/OpenFailureCause.h"
#include "platform/linux/PortLockHolder.h"
#include "platform/linux/SessionTerminals.h"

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
  // A link /dev/calc to "pts/5" becomes "/dev/" + "pts/5", which ends the walk. It also ends at a
  // name that is no link or is missing, and after eight links at the latest.
  for (int links = 0; links < 8 && !name.starts_with("/dev/pts/"); ++links) {
    char target[4096];
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length <= 0) break;
    const std::string_view read(target, static_cast<std::size_t>(length));
    // In a name without a slash, rfind gives npos and npos + 1 wraps to 0, so a relative target
    // stands alone.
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

// Compares the number of the device, not the inode, so another node or a link for the same device
// matches too.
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
  // The file lists names without their directory: "tty0 ttyS0" is tried as /dev/tty0 and
  // /dev/ttyS0. When it cannot be read, the loop does not run and only /dev/console counts.
  while (active >> name) {
    if (SameDevice("/dev/" + name, device)) return true;
  }
  return false;
}

DeviceCheck CheckCharDevice(OwnedDescriptor handle, const struct stat& file, std::string_view choice) {
  const unsigned major = ::major(file.st_rdev);
  const unsigned minor = ::minor(file.st_rdev);
  // Refuse throws, so no case falls into the next; Port alone breaks out, to the checks that a
  // device number by itself cannot settle.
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
  // Asked before the session scan, which would otherwise report this tool's own controlling
  // terminal as some session's.
  if (IsOwnTerminal(file.st_rdev)) {
    Refuse(error::PortInUse, NotAPort("is this tool's own terminal (that of its standard input, output "
                                      "or error, or its controlling terminal)",
                                      choice));
  }
  if (IsSystemConsole(file.st_rdev)) {
    // Not worded through NotAPort, since a console such as ttyS0 can well be a serial port.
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
  // Without a controlling terminal the optional is empty, which equals no device number, so the
  // answer is false.
  return OwnControllingTerminal() == device;
}

DeviceCheck CheckBeforeOpen(const std::string& path, std::string_view choice) {
  // O_PATH looks the file up without opening it: no driver, no FIFO end,
  // no watchdog sees anything.
  OwnedDescriptor handle(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat file {};
  if (handle.Get() < 0 || fstat(handle.Get(), &file) != 0) {
    // Kept at once, before later calls can overwrite errno; when the open failed, fstat was
    // skipped and the value is still the open's.
    const int cause = errno;
    if (cause == ENOENT) {
      Refuse(error::DeviceUnavailable, DoesNotExist(path));
    }
    // O_PATH asks for no permission on the file itself, so EACCES can only come from a directory
    // on the way.
    if (cause == EACCES) {
      Refuse(error::PermissionDenied, "a directory on its path may not be searched by this user");
    }
    Refuse(error::DeviceUnavailable, "cannot be looked up: " + OpenFailureCause(cause));
  }
  // Must come before the number is judged: st_rdev means nothing for a regular file, and block
  // devices have major numbers of their own that overlap those of character devices.
  if (!S_ISCHR(file.st_mode)) Refuse(error::DeviceUnavailable, NotAPort(FileKind(file.st_mode), choice));
  return CheckCharDevice(std::move(handle), file, choice);
}

}  // namespace zorvek::linux_platform
