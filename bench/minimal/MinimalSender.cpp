// The floor the tool is measured against: the same pacing (an absolute
// timer that wakes just before the second, a short spin onto it), the line
// made before the wait, one write after it, and nothing else.
//   zorvek-minimal-sender DEVICE      (or ZORVEK_COM1 names it)
#include <fcntl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ExpectedTimeText.h"

namespace {

// The tool's own lead and bound.
constexpr std::int64_t WakeLeadNs = 400'000;
constexpr std::int64_t SpinLimitNs = 600'000;
constexpr std::int64_t NsPerSecond = 1'000'000'000;

std::int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * NsPerSecond + t.tv_nsec;
}

bool OpenRaw9600(const char* path, int& fd) {
  fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (fd < 0 || tcgetattr(fd, &settings) != 0) return false;
  cfmakeraw(&settings);
  cfsetspeed(&settings, B9600);
  settings.c_cflag |= CLOCAL | CREAD;
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

std::string LineFor(time_t second) {
  tm local{};
  localtime_r(&second, &local);
  return zorvek::vcalc::ExpectedTimeText(local.tm_hour, local.tm_min, local.tm_sec) + '\r';
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : std::getenv("ZORVEK_COM1");
  int fd = -1;
  if (path == nullptr || !OpenRaw9600(path, fd)) {
    std::perror("zorvek-minimal-sender: open");
    return 1;
  }
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  for (;;) {
    const std::int64_t boundary = (Now(CLOCK_REALTIME) / NsPerSecond + 1) * NsPerSecond;
    const std::string line = LineFor(static_cast<time_t>(boundary / NsPerSecond));
    const std::int64_t wakeAt = boundary - WakeLeadNs;
    const timespec wake{static_cast<time_t>(wakeAt / NsPerSecond), static_cast<long>(wakeAt % NsPerSecond)};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
    const std::int64_t spinStart = Now(CLOCK_MONOTONIC);
    while (Now(CLOCK_REALTIME) < boundary && Now(CLOCK_MONOTONIC) - spinStart < SpinLimitNs) {
    }
    if (::write(fd, line.data(), line.size()) < 0 && errno != EAGAIN && errno != EINTR) return 1;
  }
}
