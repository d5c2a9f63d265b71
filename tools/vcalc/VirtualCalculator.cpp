#include "VirtualCalculator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "ChildProcess.h"

extern char** environ;

namespace zorvek::vcalc {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

timespec After(const timespec& start, std::chrono::milliseconds span) {
  const long long nanoseconds = start.tv_nsec + (span.count() % 1000) * 1000000LL;
  timespec end = start;
  end.tv_sec += static_cast<time_t>(span.count() / 1000 + nanoseconds / 1000000000LL);
  end.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
  return end;
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
  Pipe made{UniqueFd(fds[0]), UniqueFd(fds[1])};
  SetNonBlocking(made.read.Get());
  return made;
}

UniqueFd OpenEmptyFile() {
  char name[] = "/tmp/zorvek-vcalc-input-XXXXXX";
  UniqueFd file(mkostemp(name, O_CLOEXEC));
  if (!file.Valid()) Fail("mkostemp");
  ::unlink(name);
  return file;
}

UniqueFd OpenForConsole(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.Valid()) Fail("open console file");
  return file;
}

std::vector<std::string> ChildEnvironment(const std::array<std::string, 2>& devices) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("ZORVEK_COM1=") || text.starts_with("ZORVEK_COM2=")) continue;
    environment.emplace_back(text);
  }
  environment.push_back("ZORVEK_COM1=" + devices[0]);
  environment.push_back("ZORVEK_COM2=" + devices[1]);
  return environment;
}

// The streams of one child that the harness reads; each stays open until
// its end-of-file (the pipes) or until the run is over (the terminals).
struct Streams {
  int serial[2] = {-1, -1};
  int keyboard = -1;
  int output = -1;
  int errors = -1;
};

class RunLoop {
 public:
  RunLoop(const RunOptions& options, const Streams& streams, RunResult& result, const std::array<const Pty*, 3>& ptys)
      : options_(options), streams_(streams), result_(result), ptys_(ptys) {}

  // Reads whatever arrives within the wait; true when anything came.
  bool Pump(int waitMs) {
    pollfd fds[5];
    nfds_t count = 0;
    const int all[5] = {streams_.serial[0], streams_.serial[1], streams_.keyboard, streams_.output, streams_.errors};
    for (const int fd : all) {
      if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    }
    if (poll(fds, count, waitMs) <= 0) return false;
    const timespec arrival = Now();
    bool any = false;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents != 0) any = Drain(fds[i].fd, arrival) || any;
    }
    return any;
  }

  // Settings that differ from the harness's own show the program at work.
  void Sample() {
    for (std::size_t port = 0; port < 2; ++port) {
      const termios now = ptys_[port]->Settings();
      if (SameSettings(now, result_.ports[port].before)) continue;
      result_.ports[port].whileOpen = now;
      if (!result_.ports[port].openSeenAt) result_.ports[port].openSeenAt = Now();
    }
    const termios keyboard = ptys_[2]->Settings();
    if (!SameSettings(keyboard, result_.keyboardBefore)) result_.keyboardWhileRunning = keyboard;
  }

  void PressDueKeys() {
    const bool keyboardReady = options_.input != InputSource::Keyboard || result_.keyboardWhileRunning;
    const bool portOpen = (result_.ports[0].openSeenAt || result_.ports[1].openSeenAt) && keyboardReady;
    const std::size_t lines = result_.ports[0].received.EndedLines() + result_.ports[1].received.EndedLines();
    for (std::size_t i = 0; i < options_.keys.size(); ++i) {
      if (i < pressed_.size() && pressed_[i]) continue;
      const KeyPress& key = options_.keys[i];
      const bool due = key.moment == KeyMoment::AtStart || (key.moment == KeyMoment::PortOpen && portOpen) ||
                       (key.moment == KeyMoment::AfterLines && lines >= key.afterLines);
      if (!due) continue;
      Press(key.bytes);
      pressed_.resize(options_.keys.size(), false);
      pressed_[i] = true;
    }
    if (!stopPressed_ && options_.stopWanted && options_.stopWanted()) {
      Press("q");
      stopPressed_ = true;
    }
  }

 private:
  void Press(const std::string& bytes) {
    if (::write(ptys_[2]->Master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      Fail("write key");
    }
  }

  bool Drain(int fd, const timespec& arrival) {
    bool any = false;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        if (got == 0) Forget(fd);
        return any;
      }
      any = true;
      Deliver(fd, std::string_view(buffer, static_cast<std::size_t>(got)), arrival);
    }
  }

  void Deliver(int fd, std::string_view bytes, const timespec& arrival) {
    for (std::size_t port = 0; port < 2; ++port) {
      if (fd != streams_.serial[port]) continue;
      SerialRecorder& recorder = result_.ports[port].received;
      const std::size_t before = recorder.EndedLines();
      const std::size_t ended = recorder.Take(bytes, arrival);
      if (!options_.onLine) return;
      for (std::size_t i = before; i < before + ended; ++i) options_.onLine(static_cast<int>(port + 1), recorder.Lines()[i]);
      return;
    }
    if (fd == streams_.errors) {
      result_.errors += bytes;
    } else if (fd == streams_.output || (fd == streams_.keyboard && options_.console == ConsoleSink::Screen)) {
      result_.console += bytes;
    }
  }

  void Forget(int fd) {
    if (fd == streams_.output) streams_.output = -1;
    if (fd == streams_.errors) streams_.errors = -1;
  }

  const RunOptions& options_;
  Streams streams_;
  RunResult& result_;
  std::array<const Pty*, 3> ptys_;
  std::vector<bool> pressed_;
  bool stopPressed_ = false;
};

// A canonical terminal counts only whole lines as queued, so the count is
// taken with ICANON off for a moment.
int LeftOverInput(const Pty& terminal) {
  const termios settings = terminal.Settings();
  termios counting = settings;
  counting.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  terminal.Apply(counting);
  int queued = 0;
  if (ioctl(terminal.Slave(), FIONREAD, &queued) != 0) queued = -1;
  terminal.Apply(settings);
  return queued;
}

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

}  // namespace

std::string ExitStatus::Describe() const {
  switch (kind) {
    case Kind::Exited:
      return "exit status " + std::to_string(code);
    case Kind::Signaled:
      return "killed by signal " + std::to_string(signal);
    case Kind::TimedOut:
      return "timed out and killed";
  }
  return "unknown";
}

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
  for (std::size_t port = 0; port < 2; ++port) result.ports[port].before = serial_[port].Settings();
  result.keyboardBefore = keyboard_.Settings();

  ChildStdio stdio;
  stdio.terminal = keyboard_.Slave();
  UniqueFd inputFile;
  Pipe idle;
  switch (options.input) {
    case InputSource::Keyboard:
      stdio.input = keyboard_.Slave();
      break;
    case InputSource::EmptyFile:
      inputFile = OpenEmptyFile();
      stdio.input = inputFile.Get();
      break;
    case InputSource::IdlePipe:
      idle = MakePipe();
      stdio.input = idle.read.Get();
      break;
  }
  Pipe output;
  UniqueFd consoleFile;
  switch (options.console) {
    case ConsoleSink::Pipe:
      output = MakePipe();
      stdio.output = output.write.Get();
      break;
    case ConsoleSink::Screen:
      stdio.output = keyboard_.Slave();
      break;
    case ConsoleSink::File:
      consoleFile = OpenForConsole(options.consoleFile);
      stdio.output = consoleFile.Get();
      break;
    case ConsoleSink::DevFull:
      consoleFile = OpenForConsole("/dev/full");
      stdio.output = consoleFile.Get();
      break;
    case ConsoleSink::Closed:
      break;
  }
  Pipe errors = MakePipe();
  stdio.errors = errors.write.Get();

  std::array<std::string, 2> devices;
  for (std::size_t port = 0; port < 2; ++port) devices[port] = options.devices[port].value_or(serial_[port].SlavePath());
  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

  Streams streams;
  streams.serial[0] = serial_[0].Master();
  streams.serial[1] = serial_[1].Master();
  streams.keyboard = keyboard_.Master();
  streams.output = output.read.Get();
  streams.errors = errors.read.Get();
  RunLoop loop(options, streams, result, {&serial_[0], &serial_[1], &keyboard_});
  loop.PressDueKeys();  // the AtStart ones

  result.started = Now();
  const pid_t child = SpawnChild(argv, ChildEnvironment(devices), stdio);
  // Only the child holds these ends now, so end-of-file means it let go.
  idle.read.Reset();
  output.write.Reset();
  errors.write.Reset();
  consoleFile.Reset();
  inputFile.Reset();

  const timespec deadline = After(result.started, options.timeout);
  int waitStatus = 0;
  for (;;) {
    loop.Pump(1);
    loop.Sample();
    loop.PressDueKeys();
    if (wait4(child, &waitStatus, WNOHANG, &result.usage) == child) {
      result.status = StatusOf(waitStatus);
      break;
    }
    if (options.timeout.count() > 0 && Later(Now(), deadline)) {
      kill(child, SIGKILL);
      wait4(child, &waitStatus, 0, &result.usage);
      result.status = ExitStatus{ExitStatus::Kind::TimedOut, 0, SIGKILL};
      break;
    }
  }
  // A pty hands written bytes on a little later; let the last ones land.
  while (loop.Pump(25)) {
  }
  result.ended = Now();
  for (std::size_t port = 0; port < 2; ++port) result.ports[port].after = serial_[port].Settings();
  result.keyboardAfter = keyboard_.Settings();
  result.keyboardLeftOver = LeftOverInput(keyboard_);
  return result;
}

void WaitUntilIntoSecond(std::chrono::milliseconds offset) {
  timespec target = Now();
  target.tv_sec += 1;
  target.tv_nsec = 0;
  target = After(target, offset);
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &target, nullptr) == EINTR) {
  }
}

}  // namespace zorvek::vcalc
