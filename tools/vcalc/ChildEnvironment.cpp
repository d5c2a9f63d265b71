#include "ChildEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace zorvek::vcalc {
namespace {

class PrivateLockDirectory {
 public:
  PrivateLockDirectory() {
    char pattern[] = "/tmp/zorvek-locks-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chmod(pattern, 01777) != 0) {
      throw std::runtime_error("cannot make a lock directory in /tmp");
    }
    path_ = pattern;
  }
  ~PrivateLockDirectory() {
    // A forked child that ends through exit() leaves it to its parent.
    if (getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateLockDirectory(const PrivateLockDirectory&) = delete;
  PrivateLockDirectory& operator=(const PrivateLockDirectory&) = delete;

  const std::string& Path() const { return path_; }

 private:
  pid_t owner_ = getpid();
  std::string path_;
};

}  // namespace

const std::string& HarnessLockDirectory() {
  static const PrivateLockDirectory directory;
  return directory.Path();
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& devices) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("ZORVEK_COM1=") || text.starts_with("ZORVEK_COM2=") || text.starts_with("ZORVEK_LOCK_DIR=")) {
      continue;
    }
    environment.emplace_back(text);
  }
  for (std::size_t port = 0; port < devices.size(); ++port) {
    environment.push_back("ZORVEK_COM" + std::to_string(port + 1) + "=" + devices[port]);
  }
  environment.push_back("ZORVEK_LOCK_DIR=" + HarnessLockDirectory());
  return environment;
}

}  // namespace zorvek::vcalc
