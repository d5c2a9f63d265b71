/*
 * Finds who holds a file, and whether a process still runs, by reading /proc. DescribeLockHolder
 * passes the lines of /proc/locks to FlockHolderIn until one matches the file's device and inode,
 * then has DescribeProcess turn the pid into text. ProcessAlive works apart from these, from a pid
 * alone. Nothing is kept between calls, so an answer may be out of date as soon as it is given.
 */
#include "platform/linux/PortLockHolder.h"

#include <signal.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace zorvek::linux_platform {
namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

template <typename Number>
bool Read(std::string_view text, Number& value, int base) {
  // The end must be reached as well as no error: "12x" stops early and fails, as do an empty field
  // and a number too large for the type.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "08:05:3": major and minor in hex, inode in decimal.
bool SameFile(std::string_view id, dev_t device, ino_t inode) {
  const std::size_t first = id.find(':');
  // Without a first colon, first + 1 wraps to 0 and this search finds nothing either, so one test
  // below covers both.
  const std::size_t second = id.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long number = 0;
  return Read(id.substr(0, first), major, 16) && Read(id.substr(first + 1, second - first - 1), minor, 16) &&
         Read(id.substr(second + 1), number, 10) && makedev(major, minor) == device && number == inode;
}

}  // namespace

std::optional<pid_t> FlockHolderIn(std::string_view locksLine, dev_t device, ino_t inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF"; a waiter's line has "->".
  const std::vector<std::string_view> words = Words(locksLine);
  // In a waiter's line "->" is the second word, so it fails here and only holders pass.
  if (words.size() < 6 || words[1] != "FLOCK") return std::nullopt;
  pid_t pid = 0;
  if (!Read(words[4], pid, 10) || pid <= 0 || !SameFile(words[5], device, inode)) return std::nullopt;
  return pid;
}

std::string DescribeLockHolder(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // The first match ends the search: of several holders of a shared flock, one is named.
    const std::optional<pid_t> pid = FlockHolderIn(line, file.st_dev, file.st_ino);
    if (pid) return DescribeProcess(*pid);
  }
  return {};
}

bool ProcessAlive(pid_t pid) {
  // Signal 0 delivers nothing and only tests the pid; EPERM means that the process exists but
  // belongs to another user.
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // "1234 (name) Z ...": the state follows the last ')', as the name may hold one.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t nameEnd = stat.rfind(')');
  // With no readable state, the answer from kill stands. In "1234 (sh) Z" the parenthesis is at 8
  // and the state at 10.
  if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size()) return true;
  const char state = stat[nameEnd + 2];
  return state != 'Z' && state != 'X';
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
