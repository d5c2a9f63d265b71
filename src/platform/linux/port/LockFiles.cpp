#include "platform/linux/port/LockFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "base/NumberedError.h"
#include "platform/linux/Files.h"
#include "platform/linux/port/Refusal.h"

namespace zorvek::linux_platform {

namespace {

// Linux's PID_MAX_LIMIT: no process id is higher.
constexpr int PidLimit = 4 * 1024 * 1024;

// A file of ours that was removed meanwhile, and taken by another, stays.
void RemoveIfOurs(const std::string& path, const struct stat& made) noexcept {
  struct stat file {};
  if (lstat(path.c_str(), &file) == 0 && SameFile(file, made)) unlink(path.c_str());
}

enum class Finding { Absent, Live, Stale, NamesNoProcess, NotAFile, Unreadable, CannotExist };

struct LockFileState {
  Finding finding = Finding::Absent;
  pid_t pid = 0;
  int error = 0;
  mode_t kind = 0;
  // Open on the file judged stale, to remove that file and no other.
  OwnedDescriptor file{};
};

// The process is there and has not ended: one that was killed and waits
// for its parent to reap it (state Z) holds nothing any more.
bool ProcessAlive(pid_t pid) {
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  std::optional<std::string_view> fields = StatFieldsAfterName(stat);
  if (!fields) return true;
  const std::string_view state = NextField(*fields);
  // A zombie or a dying process holds nothing.
  return state != "Z" && state != "X";
}

// "08:05:3": major and minor in hex, inode in decimal.
bool NamesTheFile(std::string_view id, dev_t device, ino_t inode) {
  const std::size_t first = id.find(':');
  const std::size_t second = id.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long number = 0;
  return ReadNumber(id.substr(0, first), major, 16) && ReadNumber(id.substr(first + 1, second - first - 1), minor, 16) &&
         ReadNumber(id.substr(second + 1), number) && makedev(major, minor) == device && number == inode;
}

// Its own number left by an earlier process that had it counts as gone.
bool HeldByOther(pid_t pid) { return pid != getpid() && ProcessAlive(pid); }

// A regular file's first bytes; none when it cannot be read.
std::optional<std::string> Head(int fd) {
  std::array<char, 128> contents{};
  const ssize_t got = ::read(fd, contents.data(), contents.size());
  if (got < 0) return std::nullopt;
  return std::string(contents.data(), static_cast<std::size_t>(got));
}

LockFileState Inspect(const std::string& path) {
  struct stat file {};
  // Looked up first without a descriptor: with none left to open, an
  // absent file is still known to be absent.
  if (lstat(path.c_str(), &file) != 0) {
    if (errno == ENOENT) return {};
    if (errno == ENAMETOOLONG) return {Finding::CannotExist};
    return {Finding::Unreadable, 0, errno};
  }
  // A link put there is nobody's lock, and is not followed.
  if (S_ISLNK(file.st_mode)) return {Finding::NamesNoProcess};
  if (!S_ISREG(file.st_mode)) return {Finding::NotAFile, 0, 0, file.st_mode};
  OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP) return {Finding::NamesNoProcess};
    return {Finding::Unreadable, 0, errno};
  }
  if (fstat(fd.Get(), &file) != 0 || !S_ISREG(file.st_mode)) return {Finding::NotAFile, 0, 0, file.st_mode};
  const std::optional<std::string> contents = Head(fd.Get());
  if (!contents) return {Finding::Unreadable, 0, errno};
  const std::optional<pid_t> pid = LockFilePid(*contents);
  if (!pid) return {Finding::NamesNoProcess};
  if (!HeldByOther(*pid)) return {Finding::Stale, *pid, 0, 0, std::move(fd)};
  return {Finding::Live, *pid};
}

// The file is the lock's, never the port's: nothing here asks about the adapter.
std::string LockFileCause(int error) { return MeansNoDevice(error) ? std::strerror(error) : OpenFailureCause(error); }

[[noreturn]] void Refuse(std::string reason) { throw NumberedError(error::PortInUse, std::move(reason)); }

void RefuseIfHeld(const LockFileState& state, const std::string& path) {
  switch (state.finding) {
    case Finding::Live:
      Refuse("is in use: " + DescribeProcess(state.pid) + " holds its lock file " + path +
             "; stop it or choose another port");
    case Finding::NamesNoProcess:
      Refuse("is locked by " + path + ", which names no process; remove it if no program uses the port");
    case Finding::NotAFile:
      Refuse("is locked by " + path + ", which is " + std::string(FileKindName(state.kind)) +
             ", not a lock file (a regular file that names the port's holder); remove it if no program uses the port");
    case Finding::Unreadable:
      Refuse("is locked by " + path + ", which cannot be read: " + LockFileCause(state.error));
    default:
      return;
  }
}

enum class Placed { Yes, Taken, Cannot };

// An earlier process of this number left one: it is gone, so is the file.
int CreateTemporary(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
    unlink(path.c_str());
  }
  return -1;
}

// Written whole under a name of its own, then linked into place: another
// reader never sees a lock file half written, and of two takers one wins.
// The temporary file, named by this process's number as other tools name
// theirs, is on the emergency table from before it is made until it is
// gone; the lock file from the moment its link stands, as the file `made`.
Placed Place(const std::string& directory, const std::string& path, EmergencyGiveBack& emergency,
             struct stat& made) {
  const std::string temporaryPath = directory + "/LTMP." + std::to_string(getpid());
  EmergencyGiveBack temporary(temporaryPath);
  if (!temporary.OnTable()) return Placed::Cannot;
  temporary.Hold();
  const OwnedDescriptor fd(CreateTemporary(temporaryPath));
  if (!fd.Valid()) return Placed::Cannot;
  const std::string contents = LockFileContents(getpid());
  // Readable by all, whatever the umask: other tools read the number.
  const bool written = ::write(fd.Get(), contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
                       fchmod(fd.Get(), 0644) == 0 && fstat(fd.Get(), &made) == 0;
  bool linked = false;
  int error = 0;
  if (written) {
    emergency.Identify(made);
    linked = link(temporaryPath.c_str(), path.c_str()) == 0;
    if (linked) {
      emergency.Hold();
    } else {
      error = errno;
    }
  }
  unlink(temporaryPath.c_str());
  temporary.Withdraw();
  if (linked) return Placed::Yes;
  return written && error == EEXIST ? Placed::Taken : Placed::Cannot;
}

// LTMP.1234, or another tool's LTMP.xxxxxx that holds the number.
std::optional<pid_t> TemporaryOwner(std::string_view name, int fd) {
  if (pid_t pid = 0; ReadNumber(name.substr(std::strlen("LTMP.")), pid) && pid > 0) return pid;
  const std::optional<std::string> contents = Head(fd);
  return contents ? LockFilePid(*contents) : std::nullopt;
}

// A run killed between making its temporary file and linking it left it.
void RemoveStaleTemporaries(const std::string& directory) {
  DIR* const listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with("LTMP.") || name.size() == std::strlen("LTMP.")) continue;
    const std::string path = directory + "/" + std::string(name);
    const OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat file {};
    if (!fd.Valid() || fstat(fd.Get(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
    const std::optional<pid_t> owner = TemporaryOwner(name, fd.Get());
    if (owner && !HeldByOther(*owner)) (void)RemoveIfStillTheFile(path, fd.Get());
  }
  closedir(listing);
}

std::string_view LastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

// /proc/1234/fd, or /proc/1234/task/1235/fd: nothing else under /proc is
// so named.
bool InDescriptorDirectory(std::string_view path) {
  char resolved[PATH_MAX];
  if (realpath(DirectoryOf(path).c_str(), resolved) == nullptr) return false;
  const std::string_view directory = resolved;
  return directory.starts_with("/proc/") && directory.ends_with("/fd");
}

// /dev/fd/3 and /proc/self/fd/3 directly, /dev/stdin through its link.
bool NamesADescriptor(std::string_view path) {
  if (InDescriptorDirectory(path)) return true;
  std::array<char, PATH_MAX> target{};
  const ssize_t n = readlink(std::string(path).c_str(), target.data(), target.size() - 1);
  if (n <= 0) return false;
  std::string linked(target.data(), static_cast<std::size_t>(n));
  if (!linked.starts_with('/')) linked = DirectoryOf(path) + "/" + linked;
  return InDescriptorDirectory(linked);
}

}  // namespace

std::optional<pid_t> LockFilePid(std::string_view contents) {
  // No text form has a NUL, which the high bytes of any process id are.
  if (int binary = 0; contents.size() == sizeof binary) {
    std::memcpy(&binary, contents.data(), sizeof binary);
    if (binary > 0 && binary <= PidLimit) return binary;
  }
  // The digits are the first word: "1234", "      1234\n", "1234 minicom alice\n".
  const std::size_t start = std::min(contents.find_first_not_of(" \t"), contents.size());
  const std::string_view word = contents.substr(start, contents.find_first_of(" \t\n\v\f\r", start) - start);
  pid_t pid = 0;
  if (!ReadNumber(word, pid) || pid <= 0) return std::nullopt;
  return pid;
}

std::string LockFileContents(pid_t pid) {
  std::array<char, 16> text{};
  const int length = std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(pid));
  return {text.data(), static_cast<std::size_t>(length)};
}

std::string LockDirectory() {
  const char* chosen = std::getenv("ZORVEK_LOCK_DIR");
  const char* named = chosen != nullptr && *chosen != '\0' ? chosen : "/var/lock";
  char resolved[PATH_MAX];
  struct stat directory {};
  // A regular file in its place, or one it may not search, holds no lock
  // file that could be read, made or found.
  if (realpath(named, resolved) == nullptr || stat(resolved, &directory) != 0 || !S_ISDIR(directory.st_mode) ||
      access(resolved, X_OK) != 0) {
    return {};
  }
  return resolved;
}

std::vector<std::string> LockFileNames(std::string_view givenPath, std::string_view devicePath) {
  std::vector<std::string> names;
  for (const std::string_view path : {givenPath, devicePath}) {
    const std::string_view name = LastPart(path);
    if (name.empty() || name == "." || name == ".." || NamesADescriptor(path)) continue;
    if (names.empty() || names.front() != name) names.emplace_back(name);
  }
  return names;
}

StaleRemoval RemoveIfStillTheFile(const std::string& path, int fd) noexcept {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return StaleRemoval::Busy;
  struct stat judged {};
  struct stat standing {};
  const bool same = fstat(fd, &judged) == 0 && lstat(path.c_str(), &standing) == 0 && SameFile(judged, standing);
  const bool left = same && unlink(path.c_str()) != 0;
  (void)flock(fd, LOCK_UN);
  return left ? StaleRemoval::Left : StaleRemoval::Gone;
}

void HeldLockFiles::Take(const std::string& directory, const std::vector<std::string>& names) {
  if (directory.empty()) return;
  RemoveStaleTemporaries(directory);
  for (const std::string& name : names) {
    std::string path = directory;
    path += "/LCK..";
    path += name;
    TakeOne(directory, path);
  }
}

// Looked at again after another taker's file appeared in between. A stale
// file that stays (another user's, in a sticky directory) is passed over,
// and so is a name too long for any file to have. One that another taker
// is removing just now refuses: that taker goes on to lock the port, and
// a run that went on without a file would leave the name free while it
// sends; so does a file that keeps changing hands as it is looked at.
void HeldLockFiles::TakeOne(const std::string& directory, const std::string& path) {
  for (int look = 0; look < 3; ++look) {
    const LockFileState found = Inspect(path);
    if (found.finding == Finding::CannotExist) return;
    RefuseIfHeld(found, path);
    if (found.finding == Finding::Stale) {
      const StaleRemoval removal = RemoveIfStillTheFile(path, found.file.Get());
      if (removal == StaleRemoval::Left) return;
      if (removal == StaleRemoval::Busy) {
        Refuse("is being taken by another program just now, which removes its stale lock file " + path +
               "; try again");
      }
    }
    // Without room to remove it from a fatal signal, no file is made.
    EmergencyGiveBack emergency(path);
    if (!emergency.OnTable()) return;
    struct stat made {};
    const Placed placed = Place(directory, path, emergency, made);
    if (placed == Placed::Yes) {
      held_.push_back({path, made, std::move(emergency)});
      return;
    }
    // Where the directory does not let this process write (a read-only
    // /run, no permission, no room), the run goes on without a file of its own.
    if (placed == Placed::Cannot) return;
  }
  Refuse("is being taken by another program just now: its lock file " + path +
         " came and went as it was looked at; try again");
}

// Withdrawn before removed: a fatal signal in between leaves a stale
// file, which the next taker removes.
void HeldLockFiles::Release() noexcept {
  for (Held& held : held_) {
    held.emergency.Withdraw();
    RemoveIfOurs(held.path, held.made);
  }
  held_.clear();
}

std::optional<pid_t> FlockHolderIn(std::string_view locksLine, dev_t device, ino_t inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF"; a waiter's line has "->".
  std::string_view rest = locksLine;
  NextField(rest);
  if (NextField(rest) != "FLOCK") return std::nullopt;
  NextField(rest);
  NextField(rest);
  pid_t pid = 0;
  if (!ReadNumber(NextField(rest), pid) || pid <= 0 || !NamesTheFile(NextField(rest), device, inode)) {
    return std::nullopt;
  }
  return pid;
}

std::string DescribeLockHolder(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    const std::optional<pid_t> pid = FlockHolderIn(line, file.st_dev, file.st_ino);
    if (pid) return DescribeProcess(*pid);
  }
  return {};
}

std::string DescribeProcess(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  std::string text = "process " + std::to_string(pid);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

}  // namespace zorvek::linux_platform
