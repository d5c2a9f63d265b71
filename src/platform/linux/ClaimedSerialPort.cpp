#include "platform/linux/ClaimedSerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "base/NumberedError.h"
#include "platform/linux/NoAccessRemedy.h"
#include "platform/linux/OpenFailureCause.h"
#include "platform/linux/PortLockHolder.h"
#include "platform/linux/SameFile.h"

namespace zorvek::linux_platform {
namespace {

std::string ExclusiveReason(const std::string& path) {
  return "another program holds it in exclusive mode (fuser -v " + path + " shows which)";
}

std::string NoProcReason() {
  return "cannot be opened as it was checked: /proc is not mounted, and the tool opens the checked device "
         "through /proc/self/fd (mount -t proc proc /proc)";
}

std::string JudgedLink(const DeviceCheck& checked) { return "/proc/self/fd/" + std::to_string(checked.handle.Get()); }

// The device the path led to when it was judged, for its lock file's name.
std::string JudgedDevice(const std::string& path, const DeviceCheck& checked) {
  std::array<char, PATH_MAX> target{};
  const ssize_t n = readlink(JudgedLink(checked).c_str(), target.data(), target.size() - 1);
  if (n > 0) return {target.data(), static_cast<std::size_t>(n)};
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Opens the very file that was judged, through its O_PATH handle, so that
// a path swapped since then cannot bring another file to a read-write open.
int OpenJudged(const std::string& path, const DeviceCheck& checked) {
  const int fd = ::open(JudgedLink(checked).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int cause = errno;
  if (cause == EACCES || cause == EPERM) throw NumberedError(error::PermissionDenied, NoAccessReason(checked.file));
  if (cause == EBUSY) throw NumberedError(error::PortInUse, ExclusiveReason(path));
  // Opening the path by name where /proc is missing would bring back the
  // swap that the handle shuts out.
  if (access("/proc/self/fd", F_OK) != 0) throw NumberedError(error::DeviceUnavailable, NoProcReason());
  throw NumberedError(error::DeviceUnavailable, "cannot be opened: " + OpenFailureCause(cause));
}

// Once open, it must be the device that was judged, still a terminal, and
// in nobody's exclusive mode.
void CheckOpened(int fd, const std::string& path, const DeviceCheck& checked) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !SameFile(st, checked.file)) {
    throw NumberedError(error::DeviceUnavailable, "changed while it was being opened");
  }
  if (isatty(fd) == 0) throw NumberedError(error::DeviceUnavailable, "is not a terminal, so not a serial port");
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    throw NumberedError(error::PortInUse, ExclusiveReason(path));
  }
}

// The flock that keeps two runs apart; the kernel drops it on any death,
// and with the descriptor's close. A device without locks is still used.
void TakeFlock(int fd, const DeviceCheck& checked) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
  const std::string holder = DescribeLockHolder(checked.file);
  throw NumberedError(error::PortInUse, "is in use: " + (holder.empty() ? std::string("another program") : holder) +
                                            " holds its lock; stop it or choose another port");
}

}  // namespace

// Locked by file before it is opened: opening a port raises its modem
// lines, which its holder's far end would see. The judged file's handle is
// needed only to reach it; the open descriptor is all the run keeps.
ClaimedSerialPort::ClaimedSerialPort(const std::string& path, std::string_view choice) {
  const DeviceCheck checked = CheckBeforeOpen(path, choice);
  if (std::string refusal = lockFiles_.Take(LockDirectory(), LockFileNames(path, JudgedDevice(path, checked)));
      !refusal.empty()) {
    throw NumberedError(error::PortInUse, std::move(refusal));
  }
  fd_.Reset(OpenJudged(path, checked));
  CheckOpened(fd_.Get(), path, checked);
  TakeFlock(fd_.Get(), checked);
}

void ClaimedSerialPort::Release() noexcept {
  if (fd_.Valid()) flock(fd_.Get(), LOCK_UN);
  fd_.Reset();
  lockFiles_.Release();
}

}  // namespace zorvek::linux_platform
