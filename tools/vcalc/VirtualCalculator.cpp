/*
 * Runs one program as a child process between three pseudo-terminals, two serial lines and a
 * keyboard, and gathers what it did into a RunResult. Run records the terminals' settings first,
 * prepares streams, environment and user, and starts the child only once the RunLoop is ready.
 * Watch then alternates the loop's work with a non-blocking wait until the child ends or its time
 * is up. Afterwards the last bytes are drained, the settings left behind are read, and hung-up
 * terminals are replaced so that the object can run again.
 */
#include "VirtualCalculator.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "ChildEnvironment.h"
#include "ChildProcess.h"
#include "ChildStreams.h"
#include "OwnedChild.h"
#include "RealTime.h"
#include "RunLoop.h"
#include "TracedCommand.h"
#include "platform/linux/Files.h"
#include "platform/linux/terminal/TerminalSettings.h"

namespace zorvek::vcalc {

namespace {

// An exit leaves `kind` at its default, Exited: a child that calls exit(3) gives code 3 and signal
// 0.
ExitStatus StatusOf(int waitStatus) {
  ExitStatus status;
  if (WIFSIGNALED(waitStatus)) {
    status.kind = ExitStatus::Kind::Signaled;
    status.signal = WTERMSIG(waitStatus);
  } else {
    status.code = WEXITSTATUS(waitStatus);
  }
  return status;
}

sigset_t SignalSet(const std::vector<int>& signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) sigaddset(&set, signal);
  return set;
}

// Records until the child ends or its time is up, then kills it.
ExitStatus Watch(OwnedChild& child, RunLoop& loop, const RunOptions& options, RunResult& result) {
  // Counted from before the spawn, so start-up uses up part of the timeout. A zero timeout makes
  // this deadline meaningless, hence the check for it below.
  const timespec deadline = After(result.started, options.timeout);
  rusage& usage = result.usage;
  int waitStatus = 0;
  loop.SendDueSignals(child.Pid());  // the AtStart ones
  for (;;) {
    loop.Pump(1);
    if (options.eachPass) options.eachPass();
    loop.Sample();
    loop.PressDueKeys();
    loop.SendDueSignals(child.Pid());
    loop.SuspendIfDue(child.Pid());
    // WNOHANG gives 0 while the child runs. Asked before the deadline is looked at, so a child
    // that ended in the last pass keeps its own status.
    if (child.Wait(&waitStatus, WNOHANG, &usage) == child.Pid()) {
      result.exited = Now();
      return StatusOf(waitStatus);
    }
    if (options.timeout.count() > 0 && Later(Now(), deadline)) {
      child.Kill(&waitStatus, &usage);
      result.exited = Now();
      // Reported whatever waitStatus says, even if the child ended by itself just before the kill.
      return ExitStatus{ExitStatus::Kind::TimedOut, 0, SIGKILL};
    }
  }
}

// A canonical terminal counts only whole lines as queued, so the count is
// taken with ICANON off for a moment.
int LeftOverInput(const Pty& terminal) {
  const linux_platform::SavedTerminalSettings saved(terminal.Slave());
  if (!saved.Saved()) return -1;
  termios counting = saved.Settings();
  // With "q" typed and no newline, FIONREAD gives 0 under ICANON and 1 without it.
  counting.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  terminal.Apply(counting);
  int queued = 0;
  if (ioctl(terminal.Slave(), FIONREAD, &queued) != 0) queued = -1;
  return queued;
}

}  // namespace

std::string ExitStatus::Describe() const {
  switch (kind) {
    case Kind::Exited:
      return "exit status " + std::to_string(code);
    case Kind::Signaled:
      return "killed by signal " + std::to_string(signal);
    case Kind::TimedOut:
      break;
  }
  return "timed out and killed";
}

// With "\r\n" as the ending, "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives "a" alone.
// The ending must hold at least one byte, as each step moves on by it.
std::vector<std::string> RunResult::ConsoleLines(std::string_view ending) const {
  std::vector<std::string> lines;
  std::string_view rest = console;
  while (!rest.empty()) {
    const std::size_t end = rest.find(ending);
    if (end == std::string_view::npos) {
      lines.emplace_back(rest);  // an unended tail shows up as its own line
      break;
    }
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + ending.size());
  }
  return lines;
}

VirtualCalculator::VirtualCalculator() {
  for (const Pty& line : serial_) line.MakeRaw();
}

RunResult VirtualCalculator::Run(const RunOptions& options) {
  RunResult result;
  // Nothing resets a line between runs, so on a later run these are the settings the previous one
  // left.
  for (std::size_t port = 0; port < 2; ++port) result.ports[port].before = serial_[port].Settings();
  result.keyboardBefore = keyboard_.Settings();

  ChildStreams streams(options, keyboard_);
  std::vector<std::string> devices;
  // An override changes only the name the child is given; the loop still watches the pty.
  for (std::size_t port = 0; port < 2; ++port) devices.push_back(options.devices[port].value_or(serial_[port].SlavePath()));
  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

  linux_platform::OwnedDescriptor jobControl;
  linux_platform::OwnedDescriptor jobControlChildEnd;
  if (options.suspend) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw std::system_error(errno, std::generic_category(), "socketpair");
    }
    jobControl.Reset(ends[0]);
    jobControlChildEnd.Reset(ends[1]);
  }
  const Streams watched{{serial_[0].Master(), serial_[1].Master()}, keyboard_.Master(), streams.OutputReader(),
                        streams.ErrorReader(), jobControl.Get()};
  RunLoop loop(options, watched, result, {&serial_[0], &serial_[1], &keyboard_});
  for (std::size_t port = 0; port < 2; ++port) {
    if (!options.farEnds[port].bufferFull) continue;
    loop.HoldLine(static_cast<int>(port + 1), serial_[port].FillTowardsMaster('#'));
  }
  loop.PressDueKeys();  // the AtStart ones

  result.started = Now();
  const ChildSignals signals{SignalSet(options.blockedSignals), SignalSet(options.ignoredSignals),
                             options.fileSizeLimit, options.dataLimit,
                             options.openFileLimit};
  ChildStdio stdio = streams.Stdio();
  stdio.background = options.background;
  stdio.jobControl = jobControlChildEnd.Get();
  std::optional<ChildUser> user;
  // Only root can give the lines away and change user. A gid of -1 leaves each line's group as it
  // is.
  if (options.asNobody && geteuid() == 0) {
    user = NobodyUser();
    for (const Pty& line : serial_) {
      if (fchown(line.Slave(), user->uid, static_cast<gid_t>(-1)) != 0) {
        throw std::system_error(errno, std::generic_category(), "fchown " + line.SlavePath());
      }
    }
  }
  // Before a tracer is put in front of it, which the user may reach.
  if (user) argv[0] = RunnableBy(argv[0], *user);
  OwnedChild child(
      SpawnChild(TracedCommandIfAsked(argv), ChildEnvironment(devices), stdio, &signals, user ? &*user : nullptr));
  result.pid = child.Pid();
  streams.ReleaseChildEnds();
  // While this copy stayed open, the other end could not see end of file once the child was gone.
  jobControlChildEnd.Reset();
  result.status = Watch(child, loop, options, result);
  // After the child's end, so that it found no room throughout, and before the drain below, which
  // records what was held.
  loop.ReleaseHeldLines();
  // A pty hands written bytes on a little later; let the last ones land.
  while (loop.Pump(25)) {
  }
  result.ended = Now();
  for (std::size_t port = 0; port < 2; ++port) {
    // `after` stays all zero here, and the new pty may have another path, so callers must ask for
    // SerialPath again.
    if (serial_[port].HungUp()) {
      serial_[port] = Pty();
      serial_[port].MakeRaw();
      continue;
    }
    // Left unread (all zero, so unlike any) under a discipline that hides them.
    result.ports[port].after = serial_[port].SettingsIfReadable().value_or(termios{});
    int exclusive = 0;
    result.ports[port].exclusiveAfter = ioctl(serial_[port].Slave(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  }
  if (keyboard_.HungUp()) {
    keyboard_ = Pty();
  } else {
    // Read before the count, which switches ICANON off for a moment.
    result.keyboardAfter = keyboard_.Settings();
    result.keyboardLeftOver = LeftOverInput(keyboard_);
  }
  if (options.onEnded) options.onEnded(result);
  return result;
}

// At 5.7 s with an offset of 100 ms the target is 6.1 s. Being absolute, it can be slept on again
// after a signal without adding to the wait.
void WaitUntilIntoSecond(std::chrono::milliseconds offset) {
  timespec target = Now();
  target.tv_sec += 1;
  target.tv_nsec = 0;
  target = After(target, offset);
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &target, nullptr) == EINTR) {
  }
}

}  // namespace zorvek::vcalc
