#include "platform/linux/process/RunWait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace zorvek::linux_platform {

namespace {

// Wake this long before the boundary and spin the rest: a wake-up from the
// timer lands 100 to 250 us late on a virtual machine, the spin lands on the
// boundary. The spin costs about 0.03 % of a core.
constexpr std::int64_t WakeLeadNs = 400'000;
constexpr std::int64_t SpinLimitNs = 600'000;
// The mid-second moment lies this far into the second, plus up to
// MidSecondSpreadNs taken from the process id, so that many instances on one
// host do not all wake their manager at once.
constexpr std::int64_t MidSecondStartNs = 250'000'000;
constexpr std::int64_t MidSecondSpreadNs = 500'000'000;
constexpr std::int64_t NsPerSecond = 1'000'000'000;
// Nothing but the line in the last part of a second.
constexpr std::int64_t QuietBeforeSecondNs = 100'000'000;
// A wake later than this past its second was no wake but a clock set
// forward (or a process stopped from outside): that second is over.
constexpr std::int64_t LateWakeLimitNs = 500'000'000;

std::int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * NsPerSecond + t.tv_nsec;
}

timespec FromNanoseconds(std::int64_t ns) {
  return {static_cast<time_t>(ns / NsPerSecond), static_cast<long>(ns % NsPerSecond)};
}

// Bounded on the monotonic clock, so a clock step cannot make it run on.
void SpinUntil(std::int64_t boundary) {
  const std::int64_t start = Now(CLOCK_MONOTONIC);
  while (Now(CLOCK_REALTIME) < boundary && Now(CLOCK_MONOTONIC) - start < SpinLimitNs) {
  }
}

}  // namespace

WaitStep DecideWait(const WaitMoment& moment) {
  const std::int64_t now = moment.now;
  std::int64_t second = moment.announced;
  if (second != 0 && (now < second - NsPerSecond || now >= second + LateWakeLimitNs)) second = 0;
  if (second == 0) second = (now / NsPerSecond + 1) * NsPerSecond;
  if (now >= second - WakeLeadNs) return {RunEvent::NextSecond, second, 0};
  if (moment.input) return {RunEvent::Input, 0, second};
  // Past this second's moment it goes at once, unless the next line is
  // close: then it waits for the next second's moment.
  const std::int64_t midAt = second - NsPerSecond + moment.midSecondNs;
  if (moment.midSecond && now < second - QuietBeforeSecondNs) {
    if (now >= midAt) return {RunEvent::MidSecond, 0, second};
    return {std::nullopt, midAt, second};
  }
  return {std::nullopt, second - WakeLeadNs, second};
}

namespace {

// What woke the second's wait, as its set tags them.
enum Woke : std::uint32_t { BySignal, ByTimer, ByInput };

bool AddToSet(int set, int fd, Woke tag) {
  epoll_event watched{};
  watched.events = EPOLLIN;
  watched.data.u32 = tag;
  return fd < 0 || epoll_ctl(set, EPOLL_CTL_ADD, fd, &watched) == 0;
}

}  // namespace

RunWait::RunWait(RunSignals& signals, std::function<void(JobTurn)> onJobTurn)
    : signals_(signals),
      onJobTurn_(std::move(onJobTurn)),
      timer_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
      watchSet_(epoll_create1(EPOLL_CLOEXEC)),
      midSecondNs_(MidSecondStartNs + (static_cast<std::int64_t>(::getpid()) * 7'919'000 % MidSecondSpreadNs)) {
  // The default slack of 50 us would be added to every wake-up.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  if (watchSet_.Valid() && !(AddToSet(watchSet_.Get(), signals_.Descriptor(), BySignal) &&
                             AddToSet(watchSet_.Get(), timer_.Get(), ByTimer))) {
    watchSet_.Reset();
  }
}

// Signals are read only when the wait sees one, so that a line costs no
// look of its own; a stop request read before wins at once.
RunEvent RunWait::Next(int inputFd, bool midSecond) {
  for (bool input = false; !stopped_;) {
    const WaitStep step = DecideWait({Now(CLOCK_REALTIME), announced_, midSecond, midSecondNs_, input});
    announced_ = step.announced;
    if (!step.event) {
      input = SleepUntil(step.until, inputFd);
      continue;
    }
    if (step.event == RunEvent::NextSecond) SpinUntil(step.until);
    return *step.event;
  }
  return RunEvent::StopRequest;
}

// The timer is never read: whether it expired or the clock was set, the
// decision goes by the clock, and arming it again clears it. Without a
// timer the wait is relative to now (ppoll, as for input that no set
// takes); the spin still finds the boundary.
bool RunWait::SleepUntil(std::int64_t wake, int inputFd) {
  const itimerspec arm{{0, 0}, FromNanoseconds(wake)};
  const bool armed = timer_.Valid() &&
                     timerfd_settime(timer_.Get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &arm, nullptr) == 0;
  bool signal = false;
  bool timer = false;
  bool input = false;
  if (armed && WatchInput(inputFd)) {
    epoll_event woke[3];
    const int ready = epoll_wait(watchSet_.Get(), woke, 3, -1);
    signal = ready < 0;
    for (int i = 0; i < ready; ++i) {
      signal = signal || woke[i].data.u32 == BySignal;
      timer = timer || woke[i].data.u32 == ByTimer;
      input = input || woke[i].data.u32 == ByInput;
    }
  } else {
    const timespec left = FromNanoseconds(std::max<std::int64_t>(wake - Now(CLOCK_REALTIME), 0));
    pollfd watched[3] = {{signals_.Descriptor(), POLLIN, 0}, {armed ? timer_.Get() : -1, POLLIN, 0}, {inputFd, POLLIN, 0}};
    const int ready = ::ppoll(watched, 3, armed ? nullptr : &left, nullptr);
    signal = ready < 0 || watched[0].revents != 0;
    timer = watched[1].revents != 0;
    input = watched[2].revents != 0;
  }
  if (signal) {
    (void)StopRequested();
    return false;
  }
  return input && !timer;
}

bool RunWait::WatchInput(int inputFd) {
  if (!watchSet_.Valid()) return false;
  if (inputFd == watchedInput_) return true;
  if (watchedInput_ >= 0) (void)epoll_ctl(watchSet_.Get(), EPOLL_CTL_DEL, watchedInput_, nullptr);
  watchedInput_ = -1;
  if (!AddToSet(watchSet_.Get(), inputFd, ByInput)) return false;
  watchedInput_ = inputFd;
  return true;
}

WaitEnd RunWait::For(int fd, short events, Deadline deadline) { return Until(fd, events, deadline, true); }

void RunWait::Sleep(Deadline deadline) { (void)Until(-1, 0, deadline, false); }

WaitEnd RunWait::Until(int fd, short events, Deadline deadline, bool stopEnds) {
  for (;;) {
    if (stopEnds && stopped_) return WaitEnd::StopRequest;
    const Deadline now = std::chrono::steady_clock::now();
    if (now >= deadline) return WaitEnd::Deadline;
    const timespec left = FromNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count());
    pollfd watched[2] = {{signals_.Descriptor(), POLLIN, 0}, {fd, events, 0}};
    const int ready = ::ppoll(watched, 2, deadline == NoDeadline ? nullptr : &left, nullptr);
    if (ready < 0 || watched[0].revents != 0) {
      (void)StopRequested();
    } else if (ready > 0) {
      return WaitEnd::Ready;
    }
  }
}

bool RunWait::StopJob(int signal) {
  if (onJobTurn_) onJobTurn_(JobTurn::Stopping);
  const bool stopped = RunSignals::StopBy(signal);
  if (onJobTurn_) onJobTurn_(JobTurn::Continued);
  return stopped;
}

bool RunWait::StopRequested() {
  while (const std::optional<RunSignals::Asked> asked = signals_.Take()) {
    if (*asked == RunSignals::Asked::Stop) stopped_ = true;
    if (*asked == RunSignals::Asked::JobStop) (void)StopJob(signals_.LastStop());
    if (*asked == RunSignals::Asked::Continue && onJobTurn_) onJobTurn_(JobTurn::Continued);
  }
  return stopped_;
}

namespace {

// Where the C library looks when TZ is unset.
constexpr const char* ZoneFile = "/etc/localtime";

// A version of the zone copied and not yet taken on: a memory file's
// descriptor, or -1. Process-wide, as the watcher is: it may be held in
// the file system for ever, and so outlives any one owner.
std::atomic<int> copied{-1};

// A regular file's bytes in a memory file; -1 when it cannot be read whole.
// Opened without waiting, should a FIFO have taken the file's place.
int CopyOf(const char* path) noexcept {
  const OwnedDescriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat opened {};
  if (!file.Valid() || fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return -1;
  OwnedDescriptor copy(memfd_create("zone", MFD_CLOEXEC));
  char bytes[4096];
  while (copy.Valid()) {
    const ssize_t n = ::read(file.Get(), bytes, sizeof bytes);
    if (n == 0) return copy.Disown();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || ::write(copy.Get(), bytes, static_cast<std::size_t>(n)) != n) return -1;
  }
  return -1;
}

// Where the zone's file stands: inotify reports a name in a directory.
constexpr std::string_view ZonePath = ZoneFile;
constexpr std::string_view ZoneName = ZonePath.substr(ZonePath.rfind('/') + 1);
// How long a change the kernel tells nothing of may go unseen.
constexpr int UnnoticedChangeMs = 60'000;

// What the kernel tells of the zone's file, so that the watcher wakes only
// when something happened to it: through inotify, a link or file put in its
// place (the directory's watch), and the file itself (through its link)
// written, its times set, or another file renamed over it (its link count
// moves); and through the mount table, a file mounted over it.
class ZoneNotices {
 public:
  // Both watched anew, the file as it stands now; false where a change
  // could go unnoticed: no inotify (no instance left, a kernel without it),
  // or a name that stands but cannot be watched (a link to nothing yet).
  bool Renew() noexcept {
    notices_.Reset(inotify_init1(IN_CLOEXEC));
    struct stat name {};
    const bool watched =
        notices_.Valid() &&
        inotify_add_watch(notices_.Get(), directory_.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) >= 0 &&
        (inotify_add_watch(notices_.Get(), ZoneFile,
                           IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF) >= 0 ||
         (lstat(ZoneFile, &name) != 0 && errno == ENOENT));
    if (!watched) notices_.Reset();
    return watched;
  }

  // Until a notice about the zone's file, any change of the mounts, or
  // a minute without either: a change made by another machine on a shared
  // file system comes with no notice. Other names in its directory are
  // passed over.
  void Await() noexcept {
    alignas(inotify_event) char notices[4096];
    for (;;) {
      pollfd watched[2] = {{notices_.Get(), POLLIN, 0}, {mounts_.Get(), POLLPRI, 0}};
      const int ready = ::poll(watched, 2, UnnoticedChangeMs);
      if (ready == 0 || (ready < 0 && errno != EINTR) || watched[1].revents != 0) return;
      if (watched[0].revents == 0) continue;
      const ssize_t n = ::read(notices_.Get(), notices, sizeof notices);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(notices + at);
        if (notice->len == 0 || ZoneName == notice->name) return;
        at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
      }
    }
  }

 private:
  const std::string directory_{ZonePath.substr(0, ZonePath.rfind('/'))};
  OwnedDescriptor notices_;
  // Readable with a priority event after each change of this process's
  // mounts; without /proc, a file mounted over the zone's goes unnoticed.
  OwnedDescriptor mounts_{::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)};
};

// The next half second, away from every line.
void SleepToHalfSecond() noexcept {
  timespec next{};
  clock_gettime(CLOCK_REALTIME, &next);
  next = {next.tv_sec + (next.tv_nsec < 500'000'000 ? 0 : 1), 500'000'000};
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
  }
}

// Copies each version of the zone's file it has not seen, woken by a
// notice (or a minute without one), or where none can be had, at every
// half second; anything but a regular file, or no file, leaves the zone
// before it. The watches are renewed before each look, so a change after
// it is noticed: a run costs nothing a second for its zone.
void* Watch(void*) {
  ZoneNotices notices;
  bool notified = notices.Renew();
  struct stat seen {};
  if (stat(ZoneFile, &seen) != 0) seen = {};
  for (;;) {
    if (notified) {
      notices.Await();
    } else {
      SleepToHalfSecond();
    }
    notified = notices.Renew();
    struct stat now {};
    if (stat(ZoneFile, &now) != 0) now = {};
    if (Unchanged(now, seen)) continue;
    // A version the run has not taken on yet is passed over by this one; a
    // file that could not be read is tried again at the next half second.
    const int copy = CopyOf(ZoneFile);
    if (copy >= 0) OwnedDescriptor(copied.exchange(copy));
    if (copy >= 0 || !S_ISREG(now.st_mode)) {
      seen = now;
    } else {
      notified = false;
    }
  }
  return nullptr;
}

// Once for the process, every signal but the faults held off, and on a
// small stack: the zone's file is all it waits on. A thread that cannot be
// made leaves the zone loaded at start for the whole run.
bool StartWatching() noexcept {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const sigset_t held = HelperThreadSignals();
  pthread_t watcher{};
  const bool started = pthread_attr_setstacksize(&attributes, std::size_t{64} * 1024) == 0 &&
                       pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_attr_setsigmask_np(&attributes, &held) == 0 &&
                       pthread_create(&watcher, &attributes, Watch, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

MachineTimeZone::MachineTimeZone() noexcept {
  static const bool watched = std::getenv("TZ") == nullptr && StartWatching();
  (void)watched;
}

// TZ names the copy through /proc: a new name and a new file each time,
// which the C library never takes for the zone it has (it looks at a
// file's name, inode and modification second). Without /proc the file
// itself is loaded once more, as at start; a copy made in place then goes
// unseen.
bool MachineTimeZone::LoadIfChanged() noexcept {
  if (copied.load(std::memory_order_relaxed) < 0) return false;
  OwnedDescriptor copy(copied.exchange(-1));
  char name[32];
  (void)std::snprintf(name, sizeof name, ":/proc/self/fd/%d", copy.Get());
  const bool named = access(name + 1, R_OK) == 0 && setenv("TZ", name, 1) == 0;
  tzset();
  // The copy before goes only now, so that this one had a name of its own.
  if (named) loaded_ = std::move(copy);
  return true;
}

}  // namespace zorvek::linux_platform
