#include "platform/linux/PortLockHolder.h"

#include <signal.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/ProcText.h"

namespace zorvek::linux_platform {
namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::string_view word = NextField(line); !word.empty(); word = NextField(line)) words.push_back(word);
  return words;
}

// "08:05:3": major and minor in hex, inode in decimal.
bool SameFile(std::string_view id, dev_t device, ino_t inode) {
  const std::size_t first = id.find(':');
  const std::size_t second = id.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long number = 0;
  return ReadNumber(id.substr(0, first), major, 16) && ReadNumber(id.substr(first + 1, second - first - 1), minor, 16) &&
         ReadNumber(id.substr(second + 1), number) && makedev(major, minor) == device && number == inode;
}

}  // namespace

std::optional<pid_t> FlockHolderIn(std::string_view locksLine, dev_t device, ino_t inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF"; a waiter's line has "->".
  const std::vector<std::string_view> words = Words(locksLine);
  if (words.size() < 6 || words[1] != "FLOCK") return std::nullopt;
  pid_t pid = 0;
  if (!ReadNumber(words[4], pid) || pid <= 0 || !SameFile(words[5], device, inode)) return std::nullopt;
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

std::string DescribeProcess(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  std::string text = "process " + std::to_string(pid);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

}  // namespace zorvek::linux_platform
