// Preloaded into a run, it stands in for a second reader of the same
// standard input (another job on a shared pipe or terminal) at the worst
// moment: just before each of the tool's reads of that input, once the tool
// has had its first ZORVEK_THIEF_SPARES bytes of it, it takes whatever is
// waiting there, so that the byte the tool's look saw is certainly gone
// when it reads.
// What it took is appended to the file ZORVEK_THIEF_RECORD names.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool SameFileAsInput(int fd) {
  struct stat input {};
  struct stat other {};
  return fstat(STDIN_FILENO, &input) == 0 && fstat(fd, &other) == 0 && input.st_dev == other.st_dev &&
         input.st_ino == other.st_ino && input.st_rdev == other.st_rdev;
}

void Record(const char* bytes, long count) {
  const char* path = std::getenv("ZORVEK_THIEF_RECORD");
  if (path == nullptr) return;
  const int record = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (record < 0) return;
  // A record cut short fails the test that reads it.
  [[maybe_unused]] const ssize_t written = ::write(record, bytes, static_cast<size_t>(count));
  ::close(record);
}

long toolsBytes = 0;

void TakeWhatIsWaiting(int fd) {
  const char* spares = std::getenv("ZORVEK_THIEF_SPARES");
  if (!SameFileAsInput(fd) || toolsBytes < (spares != nullptr ? std::atol(spares) : 0)) return;
  char bytes[256];
  pollfd waiting{STDIN_FILENO, POLLIN, 0};
  while (::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0) {
    const long n = ::syscall(SYS_read, STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) return;
    Record(bytes, n);
  }
}

ssize_t Counted(int fd, ssize_t got) {
  if (got > 0 && SameFileAsInput(fd)) toolsBytes += got;
  return got;
}

template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
  TakeWhatIsWaiting(fd);
  return Counted(fd, static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count)));
}

ssize_t preadv2(int fd, const iovec* parts, int count, off_t offset, int flags) {
  TakeWhatIsWaiting(fd);
  static auto* const next = Next<ssize_t(int, const iovec*, int, off_t, int)>("preadv2");
  return Counted(fd, next(fd, parts, count, offset, flags));
}

ssize_t recv(int fd, void* buffer, size_t count, int flags) {
  TakeWhatIsWaiting(fd);
  static auto* const next = Next<ssize_t(int, void*, size_t, int)>("recv");
  return Counted(fd, next(fd, buffer, count, flags));
}

}  // extern "C"
