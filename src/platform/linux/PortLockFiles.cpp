#include "platform/linux/PortLockFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/linux/OpenFailureCause.h"
#include "platform/linux/OwnedDescriptor.h"
#include "platform/linux/PortLockHolder.h"

namespace zorvek::linux_platform {
namespace {

// Linux's PID_MAX_LIMIT: no process id is higher.
constexpr int PidLimit = 4 * 1024 * 1024;

// Two names for each of two ports; fixed, so that a signal handler can
// walk them without locks or allocation.
constexpr int SlotCount = 4;

enum SlotState : int { Free, Changing, Held };

struct Slot {
  // A handler removes only a Held file: one whose path and identity are
  // written, and then only while that file still stands under the path.
  std::atomic<int> state{Free};
  std::array<char, PATH_MAX> path{};
  dev_t device = 0;
  ino_t inode = 0;
};

Slot slots[SlotCount];

// The temporary file of a lock file being made, named here before it is
// created and until it is gone, so that no moment of a fatal signal leaves
// it behind.
struct TemporarySlot {
  std::atomic<bool> named{false};
  std::array<char, PATH_MAX> path{};
};

TemporarySlot temporary;

int Reserve(const std::string& path) noexcept {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < SlotCount; ++i) {
    int expected = Free;
    if (slots[i].state.compare_exchange_strong(expected, Changing)) {
      std::memcpy(slots[i].path.data(), path.c_str(), path.size() + 1);
      return i;
    }
  }
  return -1;
}

void RemoveIfOurs(const Slot& slot) noexcept {
  struct stat file {};
  if (lstat(slot.path.data(), &file) == 0 && file.st_dev == slot.device && file.st_ino == slot.inode) {
    unlink(slot.path.data());
  }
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

std::string_view KindOf(mode_t mode) {
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// The file is the lock's, never the port's: nothing here asks about the adapter.
std::string LockFileCause(int error) { return MeansNoDevice(error) ? std::strerror(error) : OpenFailureCause(error); }

std::string Refusal(const LockFileState& state, const std::string& path) {
  switch (state.finding) {
    case Finding::Live:
      return "is in use: " + DescribeProcess(state.pid) + " holds its lock file " + path +
             "; stop it or choose another port";
    case Finding::NamesNoProcess:
      return "is locked by " + path + ", which names no process; remove it if no program uses the port";
    case Finding::NotAFile:
      return "is locked by " + path + ", which is " + std::string(KindOf(state.kind)) +
             ", not a lock file (a regular file that names the port's holder); remove it if no program uses the port";
    case Finding::Unreadable:
      return "is locked by " + path + ", which cannot be read: " + LockFileCause(state.error);
    default:
      return {};
  }
}

enum class Placed { Yes, Taken, Cannot };

// Named by this process's number, as other tools name theirs, so that the
// file of a run that is gone is known for stale.
bool NameTemporary(const std::string& directory) noexcept {
  const std::string path = directory + "/LTMP." + std::to_string(getpid());
  if (path.size() >= PATH_MAX) return false;
  std::memcpy(temporary.path.data(), path.c_str(), path.size() + 1);
  temporary.named.store(true);
  return true;
}

void RemoveTemporary() noexcept {
  unlink(temporary.path.data());
  temporary.named.store(false);
}

// An earlier process of this number left one: it is gone, so is the file.
int CreateTemporary() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(temporary.path.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
    unlink(temporary.path.data());
  }
  return -1;
}

// Written whole under a name of its own, then linked into place: another
// reader never sees a lock file half written, and of two takers one wins.
// The slot is Held from the moment the link stands.
Placed Place(const std::string& directory, Slot& slot) {
  if (!NameTemporary(directory)) return Placed::Cannot;
  const OwnedDescriptor fd(CreateTemporary());
  if (!fd.Valid()) {
    temporary.named.store(false);
    return Placed::Cannot;
  }
  const std::string contents = LockFileContents(getpid());
  struct stat made {};
  // Readable by all, whatever the umask: other tools read the number.
  const bool written = ::write(fd.Get(), contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
                       fchmod(fd.Get(), 0644) == 0 && fstat(fd.Get(), &made) == 0;
  int error = 0;
  if (written) {
    slot.device = made.st_dev;
    slot.inode = made.st_ino;
    if (link(temporary.path.data(), slot.path.data()) == 0) {
      slot.state.store(Held);
    } else {
      error = errno;
    }
  }
  RemoveTemporary();
  if (slot.state.load() == Held) return Placed::Yes;
  return written && error == EEXIST ? Placed::Taken : Placed::Cannot;
}

// LTMP.1234, or another tool's LTMP.xxxxxx that holds the number.
std::optional<pid_t> TemporaryOwner(std::string_view name, int fd) {
  pid_t pid = 0;
  const char* const first = name.data() + std::strlen("LTMP.");
  const char* const last = name.data() + name.size();
  if (const auto [end, error] = std::from_chars(first, last, pid); error == std::errc() && end == last && pid > 0) {
    return pid;
  }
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

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// /proc/1234/fd, or /proc/1234/task/1235/fd.
bool IsDescriptorDirectory(std::string_view dir) {
  if (!dir.starts_with("/proc/") || !dir.ends_with("/fd")) return false;
  dir = dir.substr(std::strlen("/proc/"), dir.size() - std::strlen("/proc/") - std::strlen("/fd"));
  const std::size_t task = dir.find("/task/");
  if (task == std::string_view::npos) return AllDigits(dir);
  return AllDigits(dir.substr(0, task)) && AllDigits(dir.substr(task + std::strlen("/task/")));
}

bool InDescriptorDirectory(std::string_view path) {
  char resolved[PATH_MAX];
  return realpath(DirectoryOf(path).c_str(), resolved) != nullptr && IsDescriptorDirectory(resolved);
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
  const char* const last = contents.data() + contents.size();
  const std::size_t start = contents.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  const char* const first = contents.data() + start;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(first, last, pid);
  // The digits end the text or a word: "1234", "      1234\n", "1234 minicom alice\n".
  if (error == std::errc() && end != first && (end == last || std::isspace(static_cast<unsigned char>(*end)))) {
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
  }
  return std::nullopt;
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
  if (realpath(named, resolved) == nullptr) return {};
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

bool RemoveIfStillTheFile(const std::string& path, int fd) noexcept {
  // Held by another taker removing it just now: left to that one.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat judged {};
  struct stat standing {};
  const bool same = fstat(fd, &judged) == 0 && lstat(path.c_str(), &standing) == 0 &&
                    judged.st_dev == standing.st_dev && judged.st_ino == standing.st_ino;
  const bool removed = same && unlink(path.c_str()) == 0;
  (void)flock(fd, LOCK_UN);
  return removed;
}

std::string HeldLockFiles::Take(const std::string& directory, const std::vector<std::string>& names) {
  if (directory.empty()) return {};
  RemoveStaleTemporaries(directory);
  for (const std::string& name : names) {
    std::string path = directory;
    path += "/LCK..";
    path += name;
    if (std::string refusal = TakeOne(directory, path); !refusal.empty()) {
      Release();
      return refusal;
    }
  }
  return {};
}

// Looked at again after another taker's file appeared in between; a stale
// file that stays (another user's, in a sticky directory) is passed over,
// and so is a name too long for any file to have.
std::string HeldLockFiles::TakeOne(const std::string& directory, const std::string& path) {
  for (int look = 0;; ++look) {
    const LockFileState found = Inspect(path);
    if (found.finding == Finding::CannotExist) return {};
    if (std::string refusal = Refusal(found, path); !refusal.empty() || look == 2) return refusal;
    if (found.finding == Finding::Stale) (void)RemoveIfStillTheFile(path, found.file.Get());
    const int slot = Reserve(path);
    if (slot < 0) return {};
    const Placed placed = Place(directory, slots[slot]);
    if (placed == Placed::Yes) {
      slots_.push_back(slot);
      return {};
    }
    slots[slot].state.store(Free);
    // Where the directory does not let this process write (a read-only
    // /run, no permission), the run goes on without a file of its own.
    if (placed == Placed::Cannot) return {};
  }
}

// Marked before removed: a fatal signal in between leaves a stale file,
// which the next taker removes. A file that is no longer ours (removed
// and taken by another meanwhile) stays.
void HeldLockFiles::Release() noexcept {
  for (const int slot : slots_) {
    slots[slot].state.store(Changing);
    RemoveIfOurs(slots[slot]);
    slots[slot].state.store(Free);
  }
  slots_.clear();
}

void RemoveHeldLockFiles() noexcept {
  if (temporary.named.load()) unlink(temporary.path.data());
  for (const Slot& slot : slots) {
    if (slot.state.load() == Held) RemoveIfOurs(slot);
  }
}

}  // namespace zorvek::linux_platform
