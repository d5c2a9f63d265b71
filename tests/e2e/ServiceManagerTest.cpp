#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "ManagerNotices.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

// Whom the watchdog variables address. Nobody leaves the interval out; the others set it and
// differ only in WATCHDOG_PID: absent, the tool's own id, or the id of the test process.
enum class WatchdogFor { Nobody, AnyProcess, ThisProcess, AnotherProcess };

struct NormalRun {
  const char* name;
  StandInServiceManager::Kind socket;
  WatchdogFor watchdog;
  // GoogleTest finds this by argument lookup and prints the case's name instead of the struct's
  // raw bytes.
  friend void PrintTo(const NormalRun& run, std::ostream* out) { *out << run.name; }
};

const NormalRun NormalRuns[] = {
    {"AtAPathWithoutWatchdog", StandInServiceManager::Kind::Path, WatchdogFor::Nobody},
    {"AtAnAbstractNameWithWatchdog", StandInServiceManager::Kind::Abstract, WatchdogFor::AnyProcess},
    {"WatchdogNamingThisProcess", StandInServiceManager::Kind::Path, WatchdogFor::ThisProcess},
    {"WatchdogNamingAnotherProcess", StandInServiceManager::Kind::Abstract, WatchdogFor::AnotherProcess},
};

class ServiceManagerNormalRun : public ::testing::TestWithParam<NormalRun> {};

// The manager hears READY=1 before the first line, the status of each line
// before the next, and a keep-alive with the first, all from the tool's
// process.
TEST_P(ServiceManagerNormalRun, HearsReadyThenEachLinesStatus) {
  const NormalRun& c = GetParam();
  StandInServiceManager manager(c.socket);
  const ScopedVariable socket("NOTIFY_SOCKET", manager.Address());
  // The interval is in microseconds: 10000000 is 10 s.
  const ScopedVariable interval("WATCHDOG_USEC",
                                c.watchdog == WatchdogFor::Nobody ? std::nullopt : std::optional<std::string>("10000000"));
  // The test's own id is a live process that is surely not the tool. The tool's id is unknown
  // until it starts, so the ThisProcess case sets the variable in the shell below instead.
  const ScopedVariable named("WATCHDOG_PID", c.watchdog == WatchdogFor::AnotherProcess
                                                 ? std::optional<std::string>(std::to_string(getpid()))
                                                 : std::nullopt);
  RunOptions options = ZorvekWith({"/N3"});
  if (c.watchdog == WatchdogFor::ThisProcess) {
    // The shell's own process id is the tool's once it execs.
    options.program = "/bin/bash";
    // The argument after the command string becomes $0, so the binary's path needs no quoting
    // inside the script. These arguments replace the ones given above, hence /N3 again.
    options.arguments = {"-c", "export WATCHDOG_PID=$$; exec \"$0\" /N3", ZorvekBinary()};
  }
  HeardNotices heard;
  heard.Listen(manager, options);
  VirtualCalculator calculator;
  const RunResult result = RunEarlyInSecond(calculator, options);
  heard.Add(manager.Take());

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 3);
  // An interval meant for another process must count as no watchdog at all, so AnotherProcess
  // expects the same notices as Nobody.
  const bool watchdog = c.watchdog == WatchdogFor::AnyProcess || c.watchdog == WatchdogFor::ThisProcess;
  EXPECT_EQ(heard.Messages(), NoticesOwedFor(result.Port(1), 3, watchdog));
  ExpectNoticesAheadOfLines(heard, watchdog);
  for (const auto& notice : heard.notices) EXPECT_EQ(notice.sender, result.pid) << notice.message;
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(ErrorsAfterClockWarning(result), "");
}

INSTANTIATE_TEST_SUITE_P(Sockets, ServiceManagerNormalRun, ::testing::ValuesIn(NormalRuns), CaseName<NormalRun>);

// A start that fails is never reported ready; the manager's status gives
// the cause in the words of standard error's explanation.
TEST(ServiceManager, ARefusedPortIsNeverReadyAndItsCauseIsTheStatus) {
  struct Refused {
    const char* name;
    bool held;  // locked by another program; otherwise missing
    int number;
  };
  for (const Refused c : {Refused{"Held", true, 55}, Refused{"Missing", false, 68}}) {
    SCOPED_TRACE(c.name);
    StandInServiceManager manager(StandInServiceManager::Kind::Path);
    const ScopedVariable socket("NOTIFY_SOCKET", manager.Address());
    const ScopedVariable interval("WATCHDOG_USEC", "10000000");
    VirtualCalculator calculator;
    if (c.held) {
      // A flock belongs to the open file description, so the tool's own open of the port conflicts
      // with this one. LOCK_NB makes a failure show at once instead of hanging the test.
      ASSERT_EQ(flock(calculator.SerialSlave(1), LOCK_EX | LOCK_NB), 0);
    }
    RunOptions options = ZorvekWith({"/N3"});
    if (!c.held) options.devices[0] = manager.Address() + "-no-such-adapter";
    const RunResult result = calculator.Run(options);

    EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
    EXPECT_EQ(result.console, FatalLine(c.number) + "\r\n");
    ExpectOneDiagnosticLine(result);
    const std::string errors = ErrorsAfterClockWarning(result);
    // Guards the unsigned subtraction below and rules out an empty explanation.
    ASSERT_GT(errors.size(), 9u);
    // For example, "zorvek: abc" with its LF has 12 characters, so 3 are taken from position 8:
    // "abc".
    const std::string explanation = errors.substr(8, errors.size() - 9);  // "zorvek: " and the LF
    // Comparing the whole list also proves that neither READY=1 nor a keep-alive was sent,
    // although an interval was set.
    EXPECT_EQ(StandInServiceManager::Messages(manager.Take()), std::vector<std::string>{"STATUS=" + explanation});
  }
}

// A wrong speed in a drop-in shows in the manager's status as on the console.
TEST(ServiceManager, ARejectedCommandLineIsNeverReadyAndItsMessageIsTheStatus) {
  StandInServiceManager manager(StandInServiceManager::Kind::Abstract);
  const ScopedVariable socket("NOTIFY_SOCKET", manager.Address());
  VirtualCalculator calculator;
  const RunResult result = calculator.Run(ZorvekWith({"/B2401", "/N-1"}));
  EXPECT_TRUE(result.status.ExitedWith(2)) << Describe(result);
  EXPECT_TRUE(result.console.starts_with("Error: Invalid Baud\r\n")) << Describe(result);
  // The status carries the console's first line without its CR LF, and it is the only notice.
  EXPECT_EQ(StandInServiceManager::Messages(manager.Take()), std::vector<std::string>{"STATUS=Error: Invalid Baud"});
}

// A manager that has gone, or never listened, changes nothing.
TEST(ServiceManager, NoSocketThereChangesNothing) {
  std::string gone;
  {
    // The manager ends with this block, so its address outlives the listener.
    StandInServiceManager manager(StandInServiceManager::Kind::Path);
    gone = manager.Address();
  }
  for (const std::string& address : {gone, "@zorvek-nobody-listens-" + std::to_string(getpid())}) {
    SCOPED_TRACE(address);
    const ScopedVariable socket("NOTIFY_SOCKET", address);
    const ScopedVariable interval("WATCHDOG_USEC", "10000000");
    VirtualCalculator calculator;
    const RunResult result = RunEarlyInSecond(calculator, ZorvekWith({"/N2"}));
    EXPECT_TRUE(result.status.ExitedWith(0)) << Describe(result);
    ExpectTimeLines(result.Port(1), 2);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(ErrorsAfterClockWarning(result), "");
    ExpectLeftAsFound(result);
  }
}

}  // namespace
}  // namespace zorvek::e2e
