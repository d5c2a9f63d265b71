#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "E2eRun.h"
#include "TestLockDirectory.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

// The child is asleep in a write or in a poll: once it has nothing but its
// full standard output left to write, it stays there until a signal comes.
bool AsleepWritingOrPolling(pid_t child) {
  std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && (number == SYS_write || number == SYS_ppoll);
}

// A stop request ends a console write that waits on a full pipe nobody
// reads: the console device was not ready (24), the port and keyboard go
// back, and what was written stays whole. Without the stop the run would
// wait there for ever.
struct StuckConsole {
  const char* name;
  std::vector<std::string> arguments;
  SignalSend send;
  bool portStalls = false;  // the trap's line waits, with the port held
  friend void PrintTo(const StuckConsole& test, std::ostream* out) { *out << test.name; }
};

class StopWhileTheConsoleWaits : public ::testing::TestWithParam<StuckConsole> {};

TEST_P(StopWhileTheConsoleWaits, EndsTheRunIn24WithEverythingGivenBack) {
  const StuckConsole& stuck = GetParam();
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith(stuck.arguments);
  options.console = ConsoleSink::FullPipe;
  options.farEnds[0].bufferFull = stuck.portStalls;
  options.signals = {stuck.send};
  const RunResult result = stuck.portStalls ? RunEarlyInSecond(calculator, options) : calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  ASSERT_EQ(result.signalsSent.size(), 1u);
  EXPECT_TRUE(result.signalsSent[0].childRunning);
  ExpectOneDiagnosticLine(result);
  EXPECT_EQ(VisibleText(result.Port(1).received.Bytes()), "");
  ExpectLeftAsFound(result);
}

SignalSend WhenAsleep(int signal) {
  SignalSend send{signal};
  send.when = AsleepWritingOrPolling;
  return send;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StopWhileTheConsoleWaits,
    ::testing::Values(StuckConsole{"HelpTerm", {"/?"}, WhenAsleep(SIGTERM)},
                      StuckConsole{"UsageInt", {"/C3"}, WhenAsleep(SIGINT)},
                      StuckConsole{"UsageHup", {"/C3"}, WhenAsleep(SIGHUP)},
                      // The port takes nothing for its 2 s, then the trap's
                      // line meets the full console with the port still held;
                      // the stop comes once that wait has begun.
                      StuckConsole{"TrapLineWithThePortHeldTerm",
                                   {"/N-1"},
                                   {SIGTERM, KeyMoment::PortOpen, 0, 3500ms},
                                   true}),
    CaseName<StuckConsole>);


// A time zone whose file is a FIFO that nobody writes holds the first clock
// reading for ever: that wait comes before the port is taken, and a stop
// request ends it with nothing opened.
TEST(StopWhileTheZoneLoads, EndsTheRunWithoutOpeningThePort) {
  char directory[] = "/tmp/zorvek-zone-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string fifo = std::string(directory) + "/zone";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The open for writing returns once the child has opened the zone to
  // read; held open and never written, it keeps the child's read waiting.
  std::atomic<bool> zoneOpened{false};
  int zoneWriter = -1;
  std::thread writer([&] {
    zoneWriter = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    zoneOpened = true;
  });
  RunResult result;
  {
    const ScopedTimeZone zone(":" + fifo, ScopedTimeZone::Load::OnlyInTheChild);
    VirtualCalculator calculator;
    RunOptions options = ZorvekWith({"/N1"});
    SignalSend send{SIGTERM};
    send.when = [&](pid_t) { return zoneOpened.load(); };
    options.signals = {send};
    result = calculator.Run(options);
  }
  // Lets the writer go if the child never came to the zone.
  const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (zoneWriter >= 0) ::close(zoneWriter);
  if (unblock >= 0) ::close(unblock);
  ::unlink(fifo.c_str());
  ::rmdir(directory);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_EQ(result.signalsSent.size(), 1u);
  EXPECT_TRUE(result.signalsSent[0].childRunning);
  EXPECT_EQ(result.Port(1).opens, 0u) << "the port was taken while the zone loaded";
  EXPECT_EQ(result.Port(1).received.Bytes(), "");
  EXPECT_EQ(result.console, "");
  ExpectLeftAsFound(result);
}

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

// A signal that the caller ignores stays ignored: a hang-up under nohup,
// SIGQUIT as a script's `&` leaves it, any other that would end the run.
// The run goes on, whether the signal comes during the wait or while it is
// held off.
struct Ignored {
  const char* name;
  SignalSend send;
  bool blockedAtStart;
  friend void PrintTo(const Ignored& test, std::ostream* out) { *out << test.name; }
};

class IgnoredAtStart : public ::testing::TestWithParam<Ignored> {};

TEST_P(IgnoredAtStart, LeavesTheRunGoingToItsCount) {
  const SignalSend& send = GetParam().send;
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N3"});
  options.ignoredSignals = {send.signal};
  options.signals = {send};
  if (GetParam().blockedAtStart) options.blockedSignals = {send.signal};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 3);
  EXPECT_EQ(result.console, "");
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(Moments, IgnoredAtStart,
                         ::testing::Values(Ignored{"HangUpAfterALine", {SIGHUP, KeyMoment::AfterLines, 1}, false},
                                           Ignored{"HangUpPendingFromTheStart", {SIGHUP, KeyMoment::AtStart, 0}, true},
                                           Ignored{"QuitAfterALine", {SIGQUIT, KeyMoment::AfterLines, 1}, false},
                                           Ignored{"Usr1AfterALine", {SIGUSR1, KeyMoment::AfterLines, 1}, false}),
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

// Under nohup the hang-up is ignored, and the keyboard that went away ends
// the run as the end of input would.
TEST(KeyboardGone, UnderNohupEndsTheRunAsTheEndOfInput) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.ignoredSignals = {SIGHUP};
  options.keyboardClosesAfterLines = 1;
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(result.keyboardClosed);
  ExpectTimeLines(result.Port(1), 1);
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
  EXPECT_TRUE(std::filesystem::is_empty(vcalc::TestLockDirectory())) << "a lock file was left";
}

// Every signal whose default action ends the process, from the tool's own
// faults to those only another process sends, the two real-time signals
// that the C library keeps for itself among them.
INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignals,
    ::testing::Values(Fatal{"Segv", SIGSEGV}, Fatal{"Bus", SIGBUS}, Fatal{"Fpe", SIGFPE}, Fatal{"Ill", SIGILL},
                      Fatal{"Abrt", SIGABRT}, Fatal{"Quit", SIGQUIT}, Fatal{"Trap", SIGTRAP}, Fatal{"Sys", SIGSYS},
                      Fatal{"Usr1", SIGUSR1}, Fatal{"Usr2", SIGUSR2}, Fatal{"Alrm", SIGALRM}, Fatal{"Pwr", SIGPWR},
                      Fatal{"Xcpu", SIGXCPU}, Fatal{"Vtalrm", SIGVTALRM}, Fatal{"Prof", SIGPROF},
                      Fatal{"Io", SIGIO}, Fatal{"Stkflt", SIGSTKFLT}, Fatal{"Rt32", 32}, Fatal{"Rt33", 33},
                      Fatal{"RtMin", SIGRTMIN},
                      Fatal{"RtMinPlus5", SIGRTMIN + 5}, Fatal{"RtMax", SIGRTMAX}),
    CaseName<Fatal>);

// A console write past the file-size limit (`ulimit -f`) fails as a full
// disk does, instead of killing the run with SIGXFSZ: the trap's line is cut
// at the limit, the run ends through the trap, and everything is given back.
TEST(FileSizeLimit, CutsTheConsoleAndTheRunStillEndsAsItWould) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.farEnds[0].closesAfterLines = 1;
  char console[] = "/tmp/zorvek-e2e-limited-XXXXXX";
  const int file = mkstemp(console);
  ASSERT_GE(file, 0);
  ::close(file);
  options.console = ConsoleSink::File;
  options.consoleFile = console;
  constexpr std::size_t Limit = 10;
  options.fileSizeLimit = Limit;
  RunResult result = RunEarlyInSecond(calculator, options);
  std::ifstream in(console, std::ios::binary);
  result.console.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(console);

  ASSERT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(result.console, FatalLine(57).substr(0, Limit));
  ExpectTimeLines(result.Port(1), 1);
  ExpectLeftAsFound(result);
}

// Stopped and continued in the background (`bg`), the run leaves the
// terminal to the shell: a line typed there stays for it, giving back never
// stops the run on SIGTTOU, and the count ends it.
TEST(JobControl, ContinuedInTheBackgroundLeavesTheTerminalAndEndsByItsCount) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N3"});
  options.suspend = vcalc::Suspension{1, true};
  options.keys = {KeyPress{"q\n", KeyMoment::AfterLines, 2}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(result.keyboardWhileStopped.has_value()) << "the run never stopped";
  EXPECT_TRUE(vcalc::SameSettings(*result.keyboardWhileStopped, result.keyboardBefore))
      << "stopped with the keyboard raw";
  EXPECT_EQ(result.Port(1).received.Lines().size(), 3u);
  ExpectWholeTimeLines(result.Port(1));
  EXPECT_EQ(result.keyboardLeftOver, 2) << "a line typed for the shell was read";
  ExpectLeftAsFound(result);
}

// Stopped as by Ctrl+Z in a shell (SIGTSTP), or by `kill -TTIN` or
// `kill -TTOU`, the run gives the keyboard back first; continued in the
// foreground it takes the keyboard again, so a key still ends it.
struct HandStop {
  const char* name;
  int signal;
  friend void PrintTo(const HandStop& test, std::ostream* out) { *out << test.name; }
};

class StoppedByHand : public ::testing::TestWithParam<HandStop> {};

TEST_P(StoppedByHand, GivesTheKeyboardBackAndTakesItAgainWhenContinued) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.suspend = vcalc::Suspension{1, false, GetParam().signal};
  options.keys = {KeyPress{"q", KeyMoment::AfterLines, 2}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(result.keyboardWhileStopped.has_value()) << "the run never stopped";
  EXPECT_TRUE(vcalc::SameSettings(*result.keyboardWhileStopped, result.keyboardBefore))
      << "stopped with the keyboard raw";
  EXPECT_EQ(result.Port(1).received.Lines().size(), 2u);
  ExpectWholeTimeLines(result.Port(1));
  EXPECT_EQ(result.keyboardLeftOver, 0) << "the key after the continue was not read";
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedByHand,
                         ::testing::Values(HandStop{"Tstp", SIGTSTP}, HandStop{"Ttin", SIGTTIN},
                                           HandStop{"Ttou", SIGTTOU}),
                         CaseName<HandStop>);

// What the user sets while the run is stopped (`stty erase ^H` after
// Ctrl+Z) is what the run gives back at its end, not what it found at the
// start; the keys are still its own once continued.
TEST(JobControl, SettingsChangedWhileStoppedAreWhatTheEndGivesBack) {
  VirtualCalculator calculator;
  termios users = calculator.Keyboard().Settings();
  ASSERT_NE(users.c_cc[VERASE], 0x08);
  users.c_cc[VERASE] = 0x08;
  RunOptions options = ZorvekWith({"/N-1"});
  options.suspend = vcalc::Suspension{1};
  options.suspend->whileStopped = [&users](const vcalc::Pty& keyboard) { keyboard.Apply(users); };
  options.keys = {KeyPress{"q", KeyMoment::AfterLines, 2}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(result.keyboardWhileStopped.has_value()) << "the run never stopped";
  EXPECT_EQ(result.Port(1).received.Lines().size(), 2u);
  EXPECT_EQ(result.keyboardLeftOver, 0) << "the key after the continue was not read";
  EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, users)) << "the settings from before the stop came back";
  EXPECT_TRUE(vcalc::SameSettings(result.Port(1).after, result.Port(1).before));
}

// A continue that no stop came before finds the run's own settings on the
// keyboard: they are not taken for the user's, and the end gives back what
// was found.
TEST(JobControl, AContinueWithoutAStopLeavesWhatTheEndGivesBack) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.signals = {{SIGCONT, KeyMoment::AfterLines, 1}};
  options.keys = {KeyPress{"q", KeyMoment::AfterLines, 2}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_EQ(result.signalsSent.size(), 1u);
  EXPECT_EQ(result.Port(1).received.Lines().size(), 2u);
  ExpectLeftAsFound(result);
}

// With `stty tostop`, a run in the background stops at its first write to
// the terminal. A shell's `kill` then sends SIGTERM and SIGCONT: the write
// is given up rather than made again (which would stop the run for good),
// and the run ends with everything given back.
struct StoppedWrite {
  const char* name;
  std::vector<std::string> arguments;
  ConsoleSink console;
  bool errorsToKeyboard;
  int exitStatus;
  bool portTaken;
  friend void PrintTo(const StoppedWrite& test, std::ostream* out) { *out << test.name; }
};

class StoppedByAWriteFromTheBackground : public ::testing::TestWithParam<StoppedWrite> {};

TEST_P(StoppedByAWriteFromTheBackground, EndsOnTheStopRequestThatContinuesIt) {
  const StoppedWrite& write = GetParam();
  VirtualCalculator calculator;
  termios tostop = calculator.Keyboard().Settings();
  tostop.c_lflag |= TOSTOP;
  calculator.Keyboard().Apply(tostop);
  RunOptions options = ZorvekWith(write.arguments);
  options.background = true;
  options.console = write.console;
  options.errorsToKeyboard = write.errorsToKeyboard;
  options.suspend = vcalc::Suspension{0, false, 0};
  options.suspend->beforeContinue = SIGTERM;
  options.timeout = 5s;
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.keyboardWhileStopped.has_value()) << "the run never stopped: " << Describe(result);
  ASSERT_TRUE(result.status.ExitedWith(write.exitStatus)) << Describe(result);
  EXPECT_EQ(result.Port(1).opens > 0, write.portTaken);
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StoppedByAWriteFromTheBackground,
    ::testing::Values(StoppedWrite{"StandardErrorWithThePortHeld", {"/N-1"}, ConsoleSink::Pipe, true, 0, true},
                      // Not written, the usage's console line is a device
                      // that was not ready, and the trap's line is given
                      // up too.
                      StoppedWrite{"UsageOnTheConsole", {"/C3"}, ConsoleSink::Screen, false, 1, false}),
    CaseName<StoppedWrite>);

}  // namespace
}  // namespace zorvek::e2e
