// The run's one wait: every wait of the run that has a time, for the
// clock's next whole second or for one descriptor, with the run's signals
// beside it, so that a stop request always wins and job control is done in
// one place.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Platform.h"
#include "platform/linux/Files.h"
#include "platform/linux/process/Signals.h"

namespace zorvek::linux_platform {

// The machine's time zone, followed for as long as the run lasts: with TZ
// unset it is /etc/localtime, which an administrator (timedatectl) or a
// travelling laptop may replace, or rewrite in place, at any time. A
// thread of its own, woken by the kernel's notice of a change (or every
// second where there is none to be had), copies each new version into
// memory; the C library is then pointed at that copy, which never stalls,
// so the run's thread never waits on the file whatever it does (a network
// file system that stopped answering). TZ set stays the zone.
class MachineTimeZone {
 public:
  MachineTimeZone() noexcept;

  // Takes on the version of the zone found since the last call, if any;
  // never waits, and makes no system call when nothing changed. True when
  // the zone was loaded anew.
  bool LoadIfChanged() noexcept;

 private:
  // The copy the C library reads.
  OwnedDescriptor loaded_;
};

// What the second's wait knows when it decides what comes next; times in
// ns of CLOCK_REALTIME.
struct WaitMoment {
  std::int64_t now = 0;
  // The second the wait heads for; 0: none yet. Kept across wakes and calls,
  // so that a wake or a call late past it still gives its line.
  std::int64_t announced = 0;
  bool midSecond = false;        // a mid-second moment is wanted
  std::int64_t midSecondNs = 0;  // how far into each second it lies
  bool input = false;  // standard input woke the wait
};

// Return `event` now (NextSecond once spun onto the second `until`), or
// with none, sleep until `until`. `announced` is what the next decision
// heads for.
struct WaitStep {
  std::optional<RunEvent> event;
  std::int64_t until = 0;
  std::int64_t announced = 0;
};

// What the second's wait does next, from the moment alone. A clock set
// since the second was announced (before the second ahead of it, or more
// than a late wake past it) moves the wait to the next second of the new
// time, so that a step either way gives neither a burst nor a line twice.
WaitStep DecideWait(const WaitMoment& moment);

// What job control asks of the terminal's holder: to hand it to the shell
// before the process stops, and to take it again once continued.
enum class JobTurn { Stopping, Continued };

class RunWait {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  static constexpr Deadline NoDeadline = Deadline::max();

  explicit RunWait(RunSignals& signals, std::function<void(JobTurn)> onJobTurn = {});
  RunWait(const RunWait&) = delete;
  RunWait& operator=(const RunWait&) = delete;

  // NextSecond at the clock's next whole second, spun onto after a wake a
  // little before it. MidSecond, when `midSecond`, at this process's moment
  // of the second, far from the lines, for the work that must not compete
  // with them. Input when `inputFd` is readable (-1: input is not waited
  // for). A stop request comes first, then the second, then input.
  RunEvent Next(int inputFd, bool midSecond);
  // Until `fd` shows one of `events` (-1: no descriptor), `deadline` on the
  // monotonic clock passes, or a stop request comes.
  WaitEnd For(int fd, short events, Deadline deadline);
  // Until `deadline`; a stop request is noted, and does not cut it short.
  void Sleep(Deadline deadline);
  // The process stops by job-control signal `signal`, the terminal the
  // shell's meanwhile; false where the kernel drops the stop (an orphaned
  // process group).
  bool StopJob(int signal);
  // Does what each waiting signal asks; true once a stop request has come.
  bool StopRequested();

 private:
  WaitEnd Until(int fd, short events, Deadline deadline, bool stopEnds);
  // False at the wake time or a clock set, true when `inputFd` woke it.
  bool SleepUntil(std::int64_t wake, int inputFd);
  // Puts `inputFd` in the second's set in place of the one before; false
  // where it cannot be (a file, which is always ready, or no set).
  bool WatchInput(int inputFd);

  RunSignals& signals_;
  std::function<void(JobTurn)> onJobTurn_;
  bool stopped_ = false;
  OwnedDescriptor timer_;
  // The second's wait keeps its descriptors in an epoll set, so that a line
  // costs no registration of them; -1 in it: no input watched.
  OwnedDescriptor watchSet_;
  int watchedInput_ = -1;
  std::int64_t midSecondNs_;
  std::int64_t announced_ = 0;
};

}  // namespace zorvek::linux_platform
