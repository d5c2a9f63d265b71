/*
 * Makes one temporary lock directory per process, names it in the environment and removes it at
 * exit.
 */
#include "TestLockDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zorvek::vcalc {
namespace {

class PrivateLockDirectory {
 public:
  PrivateLockDirectory() {
    char pattern[] = "/tmp/zorvek-locks-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chmod(pattern, 01777) != 0 || setenv("ZORVEK_LOCK_DIR", pattern, 1) != 0) {
      throw std::runtime_error("cannot make a lock directory in /tmp");
    }
    path_ = pattern;
  }
  ~PrivateLockDirectory() {
    // A forked child that ends through exit() leaves it to its parent.
    if (getpid() != owner_) return;
    // The error is swallowed because a destructor that runs at exit must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateLockDirectory(const PrivateLockDirectory&) = delete;
  PrivateLockDirectory& operator=(const PrivateLockDirectory&) = delete;

  const std::string& Path() const { return path_; }

 private:
  // Recorded at construction, so a forked copy finds a different getpid().
  pid_t owner_ = getpid();
  std::string path_;
};

}  // namespace

const std::string& TestLockDirectory() {
  // Built on the first call, so that call has to come before a child that should inherit the
  // variable is started.
  static const PrivateLockDirectory directory;
  return directory.Path();
}

}  // namespace zorvek::vcalc
