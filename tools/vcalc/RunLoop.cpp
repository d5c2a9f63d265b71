/*
 * Moves data between the harness and a running child one short pass at a time, and writes what it
 * sees into the shared RunResult. Pump polls the streams and passes their bytes through Drain and
 * Deliver, which fill the recorders and may hang up a terminal. The other steps act on that
 * record: Due reads its line counts and settings, so a pass pumps and samples before it asks
 * whether a moment has come. Each listed key, signal and suspension is remembered once done, so
 * that it is not repeated.
 */
#include "RunLoop.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "RealTime.h"

namespace zorvek::vcalc {
namespace {

// The stand-in answers at once; a fault in it fails the run's test.
constexpr int StandInAnswerMs = 5000;

}  // namespace

// Options and result are kept by reference and must outlive the loop. The watches start here, so
// an open made earlier is not counted.
RunLoop::RunLoop(const RunOptions& options, const Streams& streams, RunResult& result,
                 const std::array<Pty*, 3>& ptys)
    : options_(options),
      streams_(streams),
      result_(result),
      ptys_(ptys),
      opens_{OpenWatch(ptys[0]->SlavePath()), OpenWatch(ptys[1]->SlavePath())},
      pressed_(options.keys.size(), false),
      signalled_(options.signals.size(), false),
      signalDue_(options.signals.size()) {}

bool RunLoop::Pump(int waitMs) {
  pollfd fds[7];
  nfds_t count = 0;
  // A held line is left out of the poll, so its bytes stay in the terminal and keep it full.
  const int com1 = held_[0] ? -1 : streams_.serial[0];
  const int com2 = held_[1] ? -1 : streams_.serial[1];
  for (const int fd : {opens_[0].Fd(), opens_[1].Fd(), com1, com2, streams_.keyboard, streams_.output,
                       streams_.errors}) {
    if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  }
  if (poll(fds, count, waitMs) <= 0) return false;
  // One stamp serves everything read in this pass.
  const timespec arrival = Now();
  bool any = false;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    // TakeOpens comes first and claims the watch descriptors, so Drain does not read their events
    // as stream bytes. The old value of any stands last so that it cannot skip the calls.
    any = (TakeOpens(fds[i].fd, arrival) || Drain(fds[i].fd, arrival)) || any;
  }
  return any;
}

void RunLoop::Sample() {
  for (std::size_t port = 0; port < 2; ++port) {
    PortRecord& record = result_.ports[port];
    if (ptys_[port]->HungUp()) continue;
    const std::optional<termios> now = ptys_[port]->SettingsIfReadable();
    // Settings that are back at their starting values do not erase a difference seen before, so
    // the record keeps the last differing ones.
    if (!now || SameSettings(*now, record.before)) continue;
    record.whileOpen = now;
  }
  if (ptys_[2]->HungUp()) return;
  const termios keyboard = ptys_[2]->Settings();
  if (!SameSettings(keyboard, result_.keyboardBefore)) result_.keyboardWhileRunning = keyboard;
}

void RunLoop::PressDueKeys() {
  for (std::size_t i = 0; i < options_.keys.size(); ++i) {
    if (pressed_[i] || !Due(options_.keys[i].moment, options_.keys[i].afterLines)) continue;
    Press(options_.keys[i].bytes);
    pressed_[i] = true;
  }
  if (options_.typed) {
    const std::string bytes = options_.typed();
    if (!bytes.empty()) Press(bytes);
  }
  if (!stopPressed_ && options_.stopWanted && options_.stopWanted()) {
    Press("q");
    stopPressed_ = true;
  }
}

void RunLoop::SendDueSignals(pid_t child) {
  for (std::size_t i = 0; i < options_.signals.size(); ++i) {
    const SignalSend& send = options_.signals[i];
    if (signalled_[i]) continue;
    // The moment is asked for only until it has come; from then on the stored time decides. With
    // no delay the signal goes out in the same pass.
    if (!signalDue_[i]) {
      if (!(send.when ? send.when(child) : Due(send.moment, send.afterLines))) continue;
      signalDue_[i] = After(Now(), send.delay);
    }
    if (Later(*signalDue_[i], Now())) continue;
    siginfo_t ended{};
    // WNOWAIT leaves an ended child to be reaped by OwnedChild::Wait. A pid of 0 means that it had
    // not ended just before the signal was sent.
    const bool running = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         ended.si_pid == 0;
    // A negative pid addresses the whole process group with that id.
    kill(send.wholeGroup ? -child : child, send.signal);
    result_.signalsSent.push_back(SentSignal{send.signal, Now(), running});
    signalled_[i] = true;
  }
}

void RunLoop::SuspendIfDue(pid_t child) {
  if (!options_.suspend || suspendStep_ == SuspendStep::Done) return;
  const Suspension& suspend = *options_.suspend;
  if (suspendStep_ == SuspendStep::NotYet) {
    if (!Due(KeyMoment::AfterLines, suspend.afterLines)) return;
    // A signal of 0 sends nothing here; the step below then waits for a stop that comes from
    // elsewhere.
    if (suspend.signal != 0) kill(child, suspend.signal);
    suspendStep_ = SuspendStep::StopSent;
    return;
  }
  siginfo_t stopped{};
  // Not stopped yet means another try on the next pass. WNOWAIT only looks at the stop and does
  // not use up its report.
  if (waitid(P_PID, static_cast<id_t>(child), &stopped, WSTOPPED | WNOHANG | WNOWAIT) != 0 || stopped.si_pid == 0) {
    return;
  }
  // Read before the callback, which is given the terminal and may change it.
  result_.keyboardWhileStopped = ptys_[2]->Settings();
  if (suspend.whileStopped) suspend.whileStopped(*ptys_[2]);
  if (suspend.inBackground) {
    char asked = 'b';
    pollfd answer{streams_.jobControl, POLLIN, 0};
    if (::write(streams_.jobControl, &asked, 1) != 1 || poll(&answer, 1, StandInAnswerMs) != 1 ||
        ::read(streams_.jobControl, &asked, 1) != 1) {
      throw std::runtime_error("the job-control stand-in did not hand the terminal over");
    }
  }
  // Sent while the child is still stopped, so that an ordinary signal is already pending when
  // SIGCONT wakes it.
  if (suspend.beforeContinue != 0) kill(child, suspend.beforeContinue);
  kill(child, SIGCONT);
  suspendStep_ = SuspendStep::Done;
}

// Ports count from 1 here and from 0 in the arrays; at() throws for a port other than 1 or 2.
void RunLoop::HoldLine(int port, std::size_t filler) {
  const auto index = static_cast<std::size_t>(port - 1);
  held_.at(index) = true;
  toDrop_.at(index) = filler;
}

// The counts in toDrop_ stay, since the filler is only dropped when the line is read again.
void RunLoop::ReleaseHeldLines() { held_ = {}; }

bool RunLoop::Due(KeyMoment moment, std::size_t afterLines) const {
  switch (moment) {
    case KeyMoment::AtStart:
      return true;
    case KeyMoment::PortOpen: {
      // With keyboard input the moment also waits until Sample has seen the keyboard's settings
      // change.
      const bool keyboardReady = options_.input != InputSource::Keyboard || result_.keyboardWhileRunning;
      const auto programmed = [](const PortRecord& port) { return port.opens > 0 && port.whileOpen; };
      return (programmed(result_.ports[0]) || programmed(result_.ports[1])) && keyboardReady;
    }
    case KeyMoment::AfterLines:
      break;
  }
  // Both ports count together: two lines on the first and one on the second satisfy an afterLines
  // of 3.
  return result_.ports[0].received.EndedLines() + result_.ports[1].received.EndedLines() >= afterLines;
}

void RunLoop::Press(const std::string& bytes) {
  if (::write(ptys_[2]->Master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::system_error(errno, std::generic_category(), "write key");
  }
}

bool RunLoop::TakeOpens(int fd, const timespec& arrival) {
  for (std::size_t port = 0; port < 2; ++port) {
    OpenWatch& watch = opens_[port];
    if (fd != watch.Fd()) continue;
    watch.Take(arrival);
    PortRecord& record = result_.ports[port];
    record.opens = watch.Opens();
    record.heldOpen = watch.HeldOpen();
    record.openedAt = watch.FirstOpen();
    return true;
  }
  return false;
}

bool RunLoop::Drain(int fd, const timespec& arrival) {
  bool any = false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      // A pipe at end-of-file stays ready for poll, so it is taken out of the watched streams;
      // otherwise each later wait would return at once. An empty non-blocking descriptor gives an
      // error instead and stays watched.
      if (got == 0) Forget(fd);
      return any;
    }
    any = true;
    Deliver(fd, std::string_view(buffer, static_cast<std::size_t>(got)), arrival);
  }
}

void RunLoop::Deliver(int fd, std::string_view bytes, const timespec& arrival) {
  for (std::size_t port = 0; port < 2; ++port) {
    if (fd != streams_.serial[port]) continue;
    // Filler may span several chunks: of 5000 bytes a first chunk of 4096 is dropped whole, and
    // the next one loses its first 904.
    const std::size_t dropped = std::min(toDrop_[port], bytes.size());
    toDrop_[port] -= dropped;
    bytes.remove_prefix(dropped);
    SerialRecorder& recorder = result_.ports[port].received;
    const std::size_t before = recorder.EndedLines();
    const std::size_t ended = recorder.Take(bytes, arrival);
    if (options_.onLine) {
      // Only lines this chunk ended are reported: with three ended before and two now, indexes 3
      // and 4. A line still open is left out.
      for (std::size_t i = before; i < before + ended; ++i) options_.onLine(static_cast<int>(port + 1), recorder.Lines()[i]);
    }
    CloseFarEndIfDue(port);
    CloseKeyboardIfDue();
    return;
  }
  if (fd == streams_.errors) {
    result_.errors += bytes;
  } else if (fd == streams_.output || (fd == streams_.keyboard && options_.console == ConsoleSink::Screen)) {
    result_.console += bytes;
  } else if (fd == streams_.keyboard && options_.errorsToKeyboard) {
    result_.errors += bytes;
  }
}

void RunLoop::CloseFarEndIfDue(std::size_t port) {
  const std::optional<std::size_t>& after = options_.farEnds[port].closesAfterLines;
  if (!after || result_.ports[port].received.EndedLines() < *after) return;
  ptys_[port]->HangUp();
  // The descriptor is closed now, so its number must not be polled again.
  streams_.serial[port] = -1;
  result_.ports[port].farEndClosed = true;
}

void RunLoop::CloseKeyboardIfDue() {
  const std::optional<std::size_t>& after = options_.keyboardClosesAfterLines;
  if (!after || ptys_[2]->HungUp()) return;
  if (result_.ports[0].received.EndedLines() + result_.ports[1].received.EndedLines() < *after) return;
  ptys_[2]->HangUp();
  streams_.keyboard = -1;
  result_.keyboardClosed = true;
}

void RunLoop::Forget(int fd) {
  if (fd == streams_.output) streams_.output = -1;
  if (fd == streams_.errors) streams_.errors = -1;
}

}  // namespace zorvek::vcalc
