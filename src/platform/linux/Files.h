// Descriptors and a file's identity, and the kernel's text under /proc: two
// looks at a file are compared here, and numbers in such text read here.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace zorvek::linux_platform {

// One file descriptor, closed by its owner when it goes.
class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() { Reset(); }
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up unclosed, to whoever closes it instead.
  int Disown() noexcept { return std::exchange(fd_, -1); }
  // Closes the one held, if any, and holds `fd` instead.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// One file seen twice: the same inode on the same device, of the same type,
// and for a device node the same device.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
         (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Seen twice and not written in between: the same file, with the same
// change time, which every write, truncation or change of its times moves
// on (a copy made in place by `cp -p` keeps the inode, size and
// modification time). Two looks that found no file are unchanged too.
inline bool Unchanged(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reading the kernel's text files under /proc: fields split by blanks, and
// a process's stat with its command name, which may hold blanks and
// parentheses of its own, passed over.
// The next blank-separated field of `rest`, which is left behind it; empty
// when none is left.
inline std::string_view NextField(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  rest.remove_prefix(start);
  const std::size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

// True when all of `text` is one number in `base`.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "pid (command) state ppid ...": the fields from the state on.
inline std::optional<std::string_view> StatFieldsAfterName(std::string_view stat) {
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string_view::npos) return std::nullopt;
  return stat.substr(nameEnd + 1);
}

}  // namespace zorvek::linux_platform
