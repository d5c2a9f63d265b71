#include "platform/linux/process/Signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <ostream>
#include <stdexcept>

#include "Pty.h"
#include "platform/linux/terminal/TerminalSettings.h"

namespace zorvek::linux_platform {
namespace {

[[noreturn]] void Throw() { throw std::runtime_error("nobody catches this"); }

// The exception cannot leave a noexcept function, so the runtime calls std::terminate instead of
// handing it to a caller.
void ThrowThroughNoexcept() noexcept { Throw(); }

volatile int deepest = -1;  // never reached: keeps the recursion from being provably endless

// Uses up the stack at 512 bytes or more a level. Reading the volatile frame after the inner call
// returns keeps that call from becoming a jump that reuses the frame.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == deepest) return 0;
  return Recurse(depth + 1) + frame[0];
}

struct Fault {
  const char* name;
  void (*strike)();
  int signal;
  friend void PrintTo(const Fault& test, std::ostream* out) { *out << test.name; }
};

// What the child tells by its exit status when the fault did not kill it.
constexpr int NotChanged = 3;
constexpr int StopLost = 4;

[[noreturn]] void ChildRun(const vcalc::Pty& terminal, void (*strike)()) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  SavedTerminalSettings saved(terminal.Slave());
  const FatalSignals handlers;
  termios raw = saved.Settings();
  cfmakeraw(&raw);
  termios now{};
  if (tcsetattr(terminal.Slave(), TCSANOW, &raw) != 0 || tcgetattr(terminal.Slave(), &now) != 0 ||
      vcalc::SameSettings(now, saved.Settings())) {
    _exit(NotChanged);
  }
  strike();
  _exit(StopLost);
}

class FatalFault : public ::testing::TestWithParam<Fault> {};

TEST_P(FatalFault, PutsTheTerminalBackAndDiesByItsSignal) {
  const vcalc::Pty terminal;
  const termios before = terminal.Settings();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) ChildRun(terminal, GetParam().strike);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  // An exit status of 3 here means the child could not change the terminal, 4 that it outlived the
  // fault.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), before)) << "terminal left as the child set it";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FatalFault,
    ::testing::Values(Fault{"Terminate", [] { std::terminate(); }, SIGABRT},
                      Fault{"ThrowOutOfNoexcept", ThrowThroughNoexcept, SIGABRT},
                      Fault{"StackOverflow", [] { (void)Recurse(0); }, SIGSEGV}),
    [](const ::testing::TestParamInfo<Fault>& test) { return std::string(test.param.name); });

// The handler of a signal as the kernel holds it, for those the C
// library's sigaction neither sets nor reads.
void* KernelHandler(int signal) {
  struct {
    void* handler;
    unsigned long flags;
    void* restorer;
    std::uint64_t mask;
  } action{};
  EXPECT_EQ(syscall(SYS_rt_sigaction, signal, nullptr, &action, sizeof action.mask), 0) << std::strerror(errno);
  return action.handler;
}

TEST(FatalSignals, GiveBackTheHandlersTheyFound) {
  // A fault, one sent from outside, a real-time one, one the C library keeps
  // for itself; and one ignored at start, which stays ignored throughout.
  void* const librarysOwnBefore = KernelHandler(33);
  const int taken[] = {SIGSEGV, SIGUSR2, SIGRTMAX};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction ignoredBefore {};
  sigaction(SIGUSR1, &ignore, &ignoredBefore);
  struct sigaction before[std::size(taken)]{};
  for (std::size_t i = 0; i < std::size(taken); ++i) sigaction(taken[i], nullptr, &before[i]);
  const std::terminate_handler terminateBefore = std::get_terminate();
  stack_t stackBefore{};
  sigaltstack(nullptr, &stackBefore);
  {
    const FatalSignals handlers;
    struct sigaction during {};
    for (std::size_t i = 0; i < std::size(taken); ++i) {
      sigaction(taken[i], nullptr, &during);
      ASSERT_NE(during.sa_handler, before[i].sa_handler) << strsignal(taken[i]);
    }
    sigaction(SIGUSR1, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN) << "a signal ignored at start was taken";
    ASSERT_NE(std::get_terminate(), terminateBefore);
    ASSERT_NE(KernelHandler(33), librarysOwnBefore) << "signal 33 was not taken";
  }
  EXPECT_EQ(KernelHandler(33), librarysOwnBefore);
  struct sigaction after {};
  for (std::size_t i = 0; i < std::size(taken); ++i) {
    sigaction(taken[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << strsignal(taken[i]);
  }
  sigaction(SIGUSR1, &ignoredBefore, nullptr);
  EXPECT_EQ(std::get_terminate(), terminateBefore);
  stack_t stackAfter{};
  sigaltstack(nullptr, &stackAfter);
  EXPECT_EQ(stackAfter.ss_flags, stackBefore.ss_flags);
  EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp) << "the handlers' signal stack was left in place";
}

// Held off while it lives, each signal is read as what it asks, in turn;
// one ignored at start stays ignored. What is left unread is dropped at the end, not delivered.
TEST(RunSignals, ReadsEachSignalAsItsEventAndDropsWhatIsLeft) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction hangUpBefore {};
  sigaction(SIGHUP, &ignore, &hangUpBefore);
  {
    RunSignals signals(ClosedPipe::FailsTheWrite);
    EXPECT_FALSE(signals.Take().has_value());
    const struct {
      int signal;
      RunSignals::Asked asked;
    } cases[] = {{SIGTTIN, RunSignals::Asked::JobStop},
                 {SIGCONT, RunSignals::Asked::Continue},
                 {SIGTERM, RunSignals::Asked::Stop}};
    for (const auto& c : cases) {
      SCOPED_TRACE(strsignal(c.signal));
      ASSERT_EQ(raise(c.signal), 0);
      pollfd waiting{signals.Descriptor(), POLLIN, 0};
      EXPECT_EQ(::poll(&waiting, 1, 0), 1) << "the wait would not wake";
      EXPECT_EQ(signals.Take(), c.asked);
      EXPECT_FALSE(signals.Take().has_value());
    }
    EXPECT_EQ(signals.LastStop(), SIGTTIN);
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_FALSE(signals.Take().has_value()) << "a hang-up ignored at start was taken";
    ASSERT_EQ(raise(SIGINT), 0);
  }
  sigaction(SIGHUP, &hangUpBefore, nullptr);
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_EQ(sigismember(&blocked, SIGINT), 0) << "the signals stayed held off";
}

// A step that waits inside the C library lets a stop request end the
// process with the run's exit status; after it, they are held off again.
TEST(RunSignals, AStopRequestDuringAStepEndsTheProcessAndAfterItWaits) {
  constexpr int StepReturned = 3;
  constexpr int StopHeld = 4;
  const struct {
    bool duringStep;
    int status;
  } cases[] = {{true, 0}, {false, StopHeld}};
  for (const auto& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RunSignals signals(ClosedPipe::FailsTheWrite);
      signals.EndingOnStop([&c] {
        if (c.duringStep) kill(getpid(), SIGTERM);
      });
      if (c.duringStep) _exit(StepReturned);
      kill(getpid(), SIGTERM);
      _exit(signals.Take() == RunSignals::Asked::Stop ? StopHeld : StepReturned);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
}

// Where no signal descriptor can be had (the descriptors used up), no wait
// could wake for a stop request: it ends the process at once instead, with
// the run's exit status.
TEST(RunSignals, WithoutADescriptorAStopRequestEndsTheProcess) {
  constexpr int Described = 3;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_NOFILE, &none);
    RunSignals signals(ClosedPipe::FailsTheWrite);
    if (signals.Descriptor() >= 0) _exit(Described);
    kill(getpid(), SIGTERM);
    _exit(StopLost);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zorvek::linux_platform
