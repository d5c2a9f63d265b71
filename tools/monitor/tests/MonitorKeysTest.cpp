// zorvek-monitor on a terminal of its own, as a user starts it: keys typed
// there reach zorvek, and the terminal is left as found however it ends.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildEnvironment.h"
#include "ChildProcess.h"
#include "OwnedChild.h"
#include "Pty.h"

namespace {

using namespace std::chrono_literals;
using zorvek::vcalc::OwnedChild;
using zorvek::vcalc::Pty;

// Runs one monitor on a pseudo-terminal of its own and plays the user at the master end. Whatever
// the reading methods collect is appended to output_ and kept, so a test can search everything
// shown so far. The terminal outlives the monitor, which lets its settings be compared with
// before_ after the run.
class MonitorOnTerminal {
 public:
  explicit MonitorOnTerminal(const std::vector<std::string>& zorvekArguments)
      : before_(terminal_.Settings()), jobControl_(JobControlEnds()), monitor_(Spawn(zorvekArguments)) {
    ::close(jobControl_.child);
  }
  ~MonitorOnTerminal() { ::close(jobControl_.harness); }
  // A copy would close the same socket a second time.
  MonitorOnTerminal(const MonitorOnTerminal&) = delete;
  MonitorOnTerminal& operator=(const MonitorOnTerminal&) = delete;

  // Polls the terminal, between looks at the monitor's state, until `state`
  // holds; false when the time is up.
  bool DrainUntil(const std::function<bool()>& state, std::chrono::seconds limit = 10s) {
    // Output has to be read even though only the state matters: a terminal buffer is finite, and a
    // monitor blocked on writing might never reach the state awaited.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!state()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Drain(10);
    }
    return true;
  }
  bool Stopped() const {
    // With WNOHANG, waitid also returns 0 when nothing has changed, so the zeroed si_pid is what
    // tells the two cases apart. WNOWAIT leaves the stop to be reported again, so asking does not
    // use it up.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(monitor_.Pid()), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == monitor_.Pid();
  }

  // Reads the terminal until `text` shows; false when the time is up.
  bool ReadUntil(const std::string& text, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The search covers all output since the start, so text shown earlier satisfies it at once; it
    // does not wait for a fresh occurrence.
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Drain(100);
    }
    return true;
  }
  void Type(const std::string& bytes) const {
    // ASSERT_EQ needs a function returning void, and on failure leaves only this method, not the
    // test that called it.
    ASSERT_EQ(write(terminal_.Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Signal(int number) const { kill(monitor_.Pid(), number); }
  // The wait status once the monitor has ended; none after ten seconds.
  std::optional<int> Finish() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (monitor_.Wait(&status, WNOHANG, nullptr) == monitor_.Pid()) {
        // One more read collects what the monitor wrote just before it ended, such as its summary,
        // which the tests look for.
        Drain(50);
        return status;
      }
      Drain(10);
    }
    return std::nullopt;
  }

  termios Settings() const { return terminal_.Settings(); }
  const termios& Before() const { return before_; }
  const std::string& Output() const { return output_; }

 private:
  struct SocketEnds {
    int harness;
    int child;
  };
  // A shell's stand-in beside the monitor, so that the terminal's job
  // control acts on it as on a shell's job.
  static SocketEnds JobControlEnds() {
    int ends[2];
    // Close-on-exec keeps these descriptors from leaking into programs started later. Failure
    // throws because this runs among the constructor's initializers, where no result can be
    // returned.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    return {ends[0], ends[1]};
  }
  // Called while monitor_ is being initialized, so it may use only the members declared before it,
  // terminal_ and jobControl_.
  pid_t Spawn(const std::vector<std::string>& zorvekArguments) const {
    std::vector<std::string> argv{ZORVEK_MONITOR, "--"};
    argv.insert(argv.end(), zorvekArguments.begin(), zorvekArguments.end());
    const int slave = terminal_.Slave();
    return zorvek::vcalc::SpawnChild(argv, zorvek::vcalc::ChildEnvironment({}),
                                     zorvek::vcalc::ChildStdio{slave, slave, slave, slave, false, jobControl_.child});
  }
  void Drain(int waitMs) {
    pollfd readable{terminal_.Master(), POLLIN, 0};
    if (poll(&readable, 1, waitMs) <= 0) return;
    char chunk[512];
    // Reads until nothing is left, which needs a master that does not block; otherwise the read
    // after the last byte would hang. A timeout or an interrupted poll returns early, and callers
    // simply try again.
    for (ssize_t got = 0; (got = read(terminal_.Master(), chunk, sizeof chunk)) > 0;) {
      output_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // The order of declaration is the order of construction: the terminal opens, its untouched
  // settings are saved, the sockets are made, and only then does the monitor start.
  Pty terminal_;
  const termios before_;
  const SocketEnds jobControl_;
  OwnedChild monitor_;
  std::string output_;
};

TEST(MonitorKeys, AKeyTypedOnTheMonitorsTerminalEndsAnEndlessRun) {
  MonitorOnTerminal monitor({"/N-1"});
  ASSERT_TRUE(monitor.ReadUntil("keys typed here go to zorvek")) << monitor.Output();
  ASSERT_TRUE(monitor.ReadUntil("  ok\r\n")) << monitor.Output();
  const termios running = monitor.Settings();
  // With these off, a key arrives without Enter, is not echoed, and Ctrl-C is a byte like any
  // other rather than a signal.
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_NE(running.c_oflag & OPOST, 0u) << "the monitor's own lines lose their CR";

  monitor.Type("x");
  const std::optional<int> status = monitor.Finish();
  ASSERT_TRUE(status.has_value()) << "the key did not end the run\n" << monitor.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << monitor.Output();
  EXPECT_NE(monitor.Output().find("zorvek: exit status 0"), std::string::npos) << monitor.Output();
  // This and the next check work together: a summary must be there, and it must have counted at
  // least one line.
  EXPECT_EQ(monitor.Output().find("COM1  summary: 0 lines"), std::string::npos) << monitor.Output();
  EXPECT_NE(monitor.Output().find("COM1  summary: "), std::string::npos) << monitor.Output();
  EXPECT_TRUE(zorvek::vcalc::SameSettings(monitor.Settings(), monitor.Before()));
}

struct Ending {
  const char* name;
  std::vector<std::string> zorvekArguments;
  int signal;  // sent to the monitor once zorvek's first line is shown; 0: none
  int exitStatus;    // -1: killed by `signal`
  // Lets GoogleTest name the case in its messages instead of dumping the bytes of the struct.
  friend void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
};

class MonitorTerminalRestored : public ::testing::TestWithParam<Ending> {};

TEST_P(MonitorTerminalRestored, HoweverTheRunEnds) {
  const Ending& ending = GetParam();
  MonitorOnTerminal monitor(ending.zorvekArguments);
  if (ending.signal != 0) {
    // A line judged ok shows that the monitor is up and reading before the signal is sent. Cases
    // without a signal end by themselves and skip this.
    ASSERT_TRUE(monitor.ReadUntil("  ok\r\n")) << monitor.Output();
    monitor.Signal(ending.signal);
  }
  const std::optional<int> status = monitor.Finish();
  ASSERT_TRUE(status.has_value()) << monitor.Output();
  if (ending.exitStatus < 0) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == ending.signal) << monitor.Output();
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == ending.exitStatus) << monitor.Output();
  }
  EXPECT_TRUE(zorvek::vcalc::SameSettings(monitor.Settings(), monitor.Before()));
}

// SIGTERM is expected to end in a normal exit with 0, while SIGQUIT must still show as the cause
// of death in the wait status, with the terminal restored first in both cases.
INSTANTIATE_TEST_SUITE_P(Endings, MonitorTerminalRestored,
                         ::testing::Values(Ending{"CountReached", {"/N1"}, 0, 0},
                                           Ending{"ZorvekRefusesItsOptions", {"/C3"}, 0, 2},
                                           Ending{"StopSignal", {"/N-1"}, SIGTERM, 0},
                                           Ending{"FatalSignal", {"/N-1"}, SIGQUIT, -1}),
                         [](const ::testing::TestParamInfo<Ending>& test) { return std::string(test.param.name); });

// Stopped from outside (`kill -TSTP`, `kill -TTIN`, `kill -TTOU`), the
// monitor gives its terminal back before it stops, and takes it again when
// continued, so a key typed then still reaches zorvek.
class MonitorStopped : public ::testing::TestWithParam<int> {};

TEST_P(MonitorStopped, GivesTheTerminalBackAndTakesItAgainWhenContinued) {
  MonitorOnTerminal monitor({"/N-1"});
  ASSERT_TRUE(monitor.ReadUntil("  ok\r\n")) << monitor.Output();
  monitor.Signal(GetParam());
  ASSERT_TRUE(monitor.DrainUntil([&] { return monitor.Stopped(); })) << "the monitor never stopped";
  EXPECT_TRUE(zorvek::vcalc::SameSettings(monitor.Settings(), monitor.Before())) << "stopped with the terminal raw";

  monitor.Signal(SIGCONT);
  // Taking the terminal again is recognised by echo going off. The key must wait for that, or it
  // would meet a terminal still in line mode, where a single "x" without Enter is not delivered.
  ASSERT_TRUE(monitor.DrainUntil([&] { return (monitor.Settings().c_lflag & ECHO) == 0; }))
      << "continued, the monitor did not take its terminal again";
  monitor.Type("x");
  const std::optional<int> status = monitor.Finish();
  ASSERT_TRUE(status.has_value()) << "the key did not end the run\n" << monitor.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << monitor.Output();
  EXPECT_TRUE(zorvek::vcalc::SameSettings(monitor.Settings(), monitor.Before()));
}

// All three stop a process by default but can be caught, unlike SIGSTOP, which would leave no
// chance to restore anything. The abbreviation, such as TSTP, serves as the test's name.
INSTANTIATE_TEST_SUITE_P(Signals, MonitorStopped, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int>& test) { return std::string(sigabbrev_np(test.param)); });

}  // namespace
