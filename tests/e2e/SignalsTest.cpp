#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"

namespace zorvek::e2e {
namespace {

// A stop signal ends the run as a key would: the lines already begun are
// finished, the terminal and the port are given back, exit status 0.
struct Stop {
  const char* name;
  std::vector<std::string> arguments;
  SignalSend send;
  std::size_t lines;
  bool blockedAtStart = false;  // so that it is surely pending before the loop
  friend void PrintTo(const Stop& test, std::ostream* out) { *out << test.name; }
};

class StopSignals : public ::testing::TestWithParam<Stop> {};

TEST_P(StopSignals, EndTheRunLikeAKey) {
  const Stop& stop = GetParam();
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith(stop.arguments);
  options.signals = {stop.send};
  if (stop.blockedAtStart) options.blockedSignals = {stop.send.signal};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_EQ(result.signalsSent.size(), 1u);
  EXPECT_TRUE(result.signalsSent[0].childRunning) << "the run had ended before the signal";
  ExpectTimeLines(result.Port(1), stop.lines);
  if (stop.lines > 0) {
    EXPECT_TRUE(result.keyboardWhileRunning.has_value()) << "the keyboard was never taken over";
  }
  EXPECT_EQ(result.console, "");
  ExpectLeftAsFound(result);
  // No wait for a further second once the signal is in: the run is over
  // before the clock's next change. Each signal goes early in its second
  // (at a line's end, or at the open early in the run's first second), so
  // a loaded machine has most of a second to end it. A pending one is in
  // from the start, which may itself take a while.
  if (stop.blockedAtStart) return;
  EXPECT_EQ(result.exited.tv_sec, result.signalsSent[0].at.tv_sec) << "the run went on after the signal";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignals,
    ::testing::Values(
        Stop{"TermAfterTwoLines", {"/N-1"}, {SIGTERM, KeyMoment::AfterLines, 2}, 2},
        Stop{"IntAfterTwoLines", {"/N-1"}, {SIGINT, KeyMoment::AfterLines, 2}, 2},
        Stop{"HupAfterTwoLines", {"/N-1"}, {SIGHUP, KeyMoment::AfterLines, 2}, 2},
        Stop{"TermBeforeTheFirstLine", {"/N3"}, {SIGTERM, KeyMoment::PortOpen, 0}, 0},
        Stop{"TermPendingFromTheStart", {"/N3"}, {SIGTERM, KeyMoment::AtStart, 0}, 0, true},
        Stop{"IntPendingFromTheStart", {"/N3"}, {SIGINT, KeyMoment::AtStart, 0}, 0, true},
        // At 1200 bit/s the close pauses for two characters' time: the
        // signal lands while the last line is still being seen out.
        Stop{"TermDuringTheCloseAfterTheLastLine", {"/B1200", "/N1"}, {SIGTERM, KeyMoment::AfterLines, 1}, 1}),
    CaseName<Stop>);

// A hang-up that the caller ignores (nohup) stays ignored: the run goes on,
// whether the signal comes during the wait or while it is held off.
struct Ignored {
  const char* name;
  SignalSend send;
  bool blockedAtStart;
  friend void PrintTo(const Ignored& test, std::ostream* out) { *out << test.name; }
};

class IgnoredHangUp : public ::testing::TestWithParam<Ignored> {};

TEST_P(IgnoredHangUp, LeavesTheRunGoingToItsCount) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N3"});
  options.ignoredSignals = {SIGHUP};
  options.signals = {GetParam().send};
  if (GetParam().blockedAtStart) options.blockedSignals = {SIGHUP};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 3);
  EXPECT_EQ(result.console, "");
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(Moments, IgnoredHangUp,
                         ::testing::Values(Ignored{"AfterALine", {SIGHUP, KeyMoment::AfterLines, 1}, false},
                                           Ignored{"PendingFromTheStart", {SIGHUP, KeyMoment::AtStart, 0}, true}),
                         CaseName<Ignored>);

// The keyboard's terminal closing hangs up the session the tool leads: the
// hang-up ends the run as any stop signal does.
TEST(KeyboardGone, EndsTheRunWithItsLinesWholeAndThePortGivenBack) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.keyboardClosesAfterLines = 1;
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(result.keyboardClosed);
  ExpectTimeLines(result.Port(1), 1);
  EXPECT_EQ(result.console, "");
  ExpectLeftAsFound(result);
}

// A fault of the tool itself still gives the keyboard back: the process
// dies by the signal that struck it, with the terminal as it was found.
struct Fatal {
  const char* name;
  int signal;
  friend void PrintTo(const Fatal& test, std::ostream* out) { *out << test.name; }
};

// No core file for every case; the soft limit goes back afterwards.
class NoCoreFiles {
 public:
  NoCoreFiles() {
    getrlimit(RLIMIT_CORE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &saved_); }
  NoCoreFiles(const NoCoreFiles&) = delete;
  NoCoreFiles& operator=(const NoCoreFiles&) = delete;

 private:
  rlimit saved_{};
};

class FatalSignals : public ::testing::TestWithParam<Fatal> {};

TEST_P(FatalSignals, DieByThatSignalWithTheKeyboardAndThePortGivenBack) {
  const int signal = GetParam().signal;
  const NoCoreFiles noCores;
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.signals = {{signal, KeyMoment::AfterLines, 1}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_EQ(result.status.kind, vcalc::ExitStatus::Kind::Signaled) << Describe(result);
  EXPECT_EQ(result.status.signal, signal) << Describe(result);
  ASSERT_EQ(result.signalsSent.size(), 1u);
  EXPECT_TRUE(result.signalsSent[0].childRunning) << "the run had ended before the signal";
  ASSERT_TRUE(result.keyboardWhileRunning.has_value()) << "the keyboard was never taken over";
  ASSERT_TRUE(result.Port(1).whileOpen.has_value()) << "the port was never programmed";
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignals,
                         ::testing::Values(Fatal{"Segv", SIGSEGV}, Fatal{"Bus", SIGBUS}, Fatal{"Fpe", SIGFPE},
                                           Fatal{"Ill", SIGILL}, Fatal{"Abrt", SIGABRT}, Fatal{"Quit", SIGQUIT}),
                         CaseName<Fatal>);

}  // namespace
}  // namespace zorvek::e2e
