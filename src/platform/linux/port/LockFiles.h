// The lock files that the serial tools of a system share, as the
// Filesystem Hierarchy Standard has them: LCK..NAME in the lock directory,
// holding the holder's process id as ten ASCII characters, right-aligned,
// and a line feed; and who holds a port, by its lock file or its flock.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/process/Signals.h"

namespace zorvek::linux_platform {

// The process a lock file names. Four bytes that hold a possible process
// id as a native int are the old binary form, read as binary; anything else
// is text, read leniently, as tools write it: the digits with blanks before
// them or none, and after them a line feed, other words or nothing. None
// when it names no process.
std::optional<pid_t> LockFilePid(std::string_view contents);

// What this tool writes: "      1234\n".
std::string LockFileContents(pid_t pid);

// Where the lock files are: /var/lock as it resolves (/run/lock on Debian);
// ZORVEK_LOCK_DIR, when set, names another, for tests. Empty when there is
// no directory there that this process may search: like one it may not
// write, it leaves the run its flock alone.
std::string LockDirectory();

// The names a port's lock files go by: the last part of the path as given
// and that of the device it leads to, each once. A descriptor's name
// (/dev/fd/3, /proc/self/fd/3, /dev/stdin) gives none: its number is no
// device's.
std::vector<std::string> LockFileNames(std::string_view givenPath, std::string_view devicePath);

// What became of a file judged stale: removed here, or gone or replaced
// already (Gone); its flock held by another taker removing it just now
// (Busy); or left, as the directory keeps it (another user's file in a
// sticky directory).
enum class StaleRemoval { Gone, Busy, Left };

// Removes `path` only while it is still the file open on `fd`, checked
// under that file's flock: of two takers of one stale file, the later one
// never removes the live file that the first put in its place.
StaleRemoval RemoveIfStillTheFile(const std::string& path, int fd) noexcept;

// A port's lock files, checked and held. A live holder keeps the port; a
// file whose process is gone is stale and is removed, and so is a
// temporary file (LTMP.pid) of a run that is gone; then a file of this
// process goes under each name where the directory lets it and the name
// can exist, and goes again when this is released, or by the emergency
// give-back on a fatal signal, only while it is still ours.
class HeldLockFiles {
 public:
  HeldLockFiles() = default;
  ~HeldLockFiles() { Release(); }
  HeldLockFiles(const HeldLockFiles&) = delete;
  HeldLockFiles& operator=(const HeldLockFiles&) = delete;

  // Raises 55 when another holds, or may be taking, a lock file under any
  // of `names`, the detail naming the holder and the file in words that
  // follow the device's path; what was taken before goes with the release.
  void Take(const std::string& directory, const std::vector<std::string>& names);
  void Release() noexcept;

 private:
  void TakeOne(const std::string& directory, const std::string& path);

  struct Held {
    std::string path;
    struct stat made;
    EmergencyGiveBack emergency;
  };
  std::vector<Held> held_;
};

// The pid in one line of /proc/locks when it is a flock on the file
// `device` (the file system's device number) and `inode`.
std::optional<pid_t> FlockHolderIn(std::string_view locksLine, dev_t device, ino_t inode);

// "process 1234 (picocom)" for the holder of the flock on `file`; empty
// when /proc/locks does not tell.
std::string DescribeLockHolder(const struct stat& file);

// "process 1234 (picocom)", or "process 1234" when its name cannot be read.
// The name is the process's own choice: shown, it must be escaped.
std::string DescribeProcess(pid_t pid);

}  // namespace zorvek::linux_platform
