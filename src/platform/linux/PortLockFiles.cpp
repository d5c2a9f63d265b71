#include "platform/linux/PortLockFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/OpenFailureCause.h"
#include "platform/linux/PortLockHolder.h"

namespace zorvek::linux_platform {
namespace {

enum class Finding { Absent, Live, Stale, NamesNoProcess, Unreadable };

struct LockFileState {
  Finding finding = Finding::Absent;
  pid_t pid = 0;
  int error = 0;
};

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

LockFileState Inspect(const std::string& path) {
  struct stat file {};
  // Looked up first without a descriptor: with none left to open, an
  // absent file is still known to be absent.
  if (lstat(path.c_str(), &file) != 0 && errno == ENOENT) return {};
  // A link or a FIFO put there is nobody's lock, and is not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP) return {Finding::NamesNoProcess};
    return {Finding::Unreadable, 0, errno};
  }
  std::array<char, 128> contents{};
  ssize_t got = -1;
  if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) got = ::read(fd, contents.data(), contents.size());
  ::close(fd);
  if (got < 0) return {Finding::NamesNoProcess};
  const std::optional<pid_t> pid = LockFilePid({contents.data(), static_cast<std::size_t>(got)});
  if (!pid) return {Finding::NamesNoProcess};
  // This process's own number, left by an earlier one that had it.
  if (*pid == getpid() || !Alive(*pid)) return {Finding::Stale, *pid};
  return {Finding::Live, *pid};
}

std::string Refusal(const LockFileState& state, const std::string& path) {
  switch (state.finding) {
    case Finding::Live:
      return "is in use: " + DescribeProcess(state.pid) + " holds its lock file " + path +
             "; stop it or choose another port";
    case Finding::NamesNoProcess:
      return "is locked by " + path + ", which names no process; remove it if no program uses the port";
    case Finding::Unreadable:
      return "is locked by " + path + ", which cannot be read: " + OpenFailureCause(state.error);
    default:
      return {};
  }
}

enum class Placed { Yes, Taken, Cannot };

// Written whole under a name of its own, then linked into place: another
// reader never sees a lock file half written, and of two takers one wins.
Placed Place(const std::string& directory, const std::string& path) {
  std::string temporary = directory + "/LTMP.XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Placed::Cannot;
  const std::string contents = LockFileContents(getpid());
  // Readable by all, whatever the umask: other tools read the number.
  bool written = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
                 fchmod(fd, 0644) == 0;
  written = ::close(fd) == 0 && written;
  int linked = -1;
  int error = 0;
  if (written) {
    linked = link(temporary.c_str(), path.c_str());
    error = errno;
  }
  unlink(temporary.c_str());
  if (linked == 0) return Placed::Yes;
  return written && error == EEXIST ? Placed::Taken : Placed::Cannot;
}

std::string_view LastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<pid_t> LockFilePid(std::string_view contents) {
  const char* const last = contents.data() + contents.size();
  if (const std::size_t start = contents.find_first_not_of(" \t"); start != std::string_view::npos) {
    const char* const first = contents.data() + start;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(first, last, pid);
    // The digits end the text or a word: "1234", "      1234\n", "1234 minicom alice\n".
    if (error == std::errc() && end != first && (end == last || std::isspace(static_cast<unsigned char>(*end)))) {
      return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
    }
  }
  int binary = 0;
  if (contents.size() != sizeof binary) return std::nullopt;
  std::memcpy(&binary, contents.data(), sizeof binary);
  return binary > 0 ? std::optional<pid_t>(binary) : std::nullopt;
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
    if (name.empty() || name == "." || name == "..") continue;
    if (names.empty() || names.front() != name) names.emplace_back(name);
  }
  return names;
}

std::string HeldLockFiles::Take(const std::string& directory, const std::vector<std::string>& names) {
  if (directory.empty()) return {};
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
// file that stays (another user's, in a sticky directory) is passed over.
std::string HeldLockFiles::TakeOne(const std::string& directory, const std::string& path) {
  for (int look = 0;; ++look) {
    const LockFileState found = Inspect(path);
    if (std::string refusal = Refusal(found, path); !refusal.empty() || look == 2) return refusal;
    if (found.finding == Finding::Stale) unlink(path.c_str());
    // Without room to remove it from a fatal signal, no file is made.
    EmergencyGiveBack emergency(path);
    if (!emergency.OnTable()) return {};
    const Placed placed = Place(directory, path);
    if (placed == Placed::Yes) {
      emergency.PassOver(false);
      held_.push_back({path, std::move(emergency)});
      return {};
    }
    // Where the directory does not let this process write (a read-only
    // /run, no permission), the run goes on without a file of its own.
    if (placed == Placed::Cannot) return {};
  }
}

// Marked before removed: a fatal signal in between leaves a stale file,
// which the next taker removes, and never removes another's.
void HeldLockFiles::Release() noexcept {
  for (Held& held : held_) {
    held.emergency.Withdraw();
    unlink(held.path.c_str());
  }
  held_.clear();
}

}  // namespace zorvek::linux_platform
