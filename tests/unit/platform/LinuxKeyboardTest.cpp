#include "platform/linux/terminal/Keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "Pty.h"
#include "platform/linux/process/RunWait.h"
#include "platform/linux/process/Signals.h"

namespace zorvek::linux_platform {
namespace {

constexpr int ArrivalBoundMs = 5000;

// The run's one wait, which only the test's own signals could end.
struct OneWait {
  RunSignals signals{ClosedPipe::FailsTheWrite};
  RunWait wait{signals};
};

// Typed on the terminal in one write, as a terminal sends one key.
void Type(const vcalc::Pty& terminal, const std::string& bytes) {
  ASSERT_EQ(::write(terminal.Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  pollfd arrived{terminal.Slave(), POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, ArrivalBoundMs), 1) << "the typed bytes never reached the terminal";
}

// What is still queued for whoever reads the terminal next.
std::string Pending(const vcalc::Pty& terminal) {
  std::string bytes;
  pollfd queued{terminal.Slave(), POLLIN, 0};
  char byte = 0;
  while (::poll(&queued, 1, 0) == 1 && ::read(terminal.Slave(), &byte, 1) == 1) bytes += byte;
  return bytes;
}

// Until the keyboard has taken everything typed so far; false if it never did.
bool TakenByTheKeyboard(const vcalc::Pty& terminal) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ArrivalBoundMs);
  int queued = 0;
  while (ioctl(terminal.Slave(), FIONREAD, &queued) == 0 && queued > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sched_yield();
  }
  return true;
}

struct Key {
  const char* name;
  std::string bytes;
  friend void PrintTo(const Key& test, std::ostream* out) { *out << test.name; }
};

class OneKey : public ::testing::TestWithParam<Key> {};

// A key is taken whole and nothing behind it: the typeahead stays queued.
// The terminal is not this process's controlling one, which makes it no
// less the keyboard.
TEST_P(OneKey, IsTakenWholeAndTheTypeaheadStays) {
  const vcalc::Pty terminal;
  LinuxKeyboard keyboard(terminal.Slave());
  OneWait waits;
  keyboard.TakeOver();
  ASSERT_EQ(keyboard.WaitDescriptor(), terminal.Slave()) << "the terminal was not taken as the keyboard";
  const std::string typeahead = GetParam().bytes == "\x1b" ? "" : "z";
  Type(terminal, GetParam().bytes + typeahead);

  EXPECT_EQ(keyboard.Poll(waits.wait).kind, KeyPoll::Key);
  EXPECT_EQ(Pending(terminal), typeahead);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OneKey,
    ::testing::Values(Key{"Letter", "q"}, Key{"CtrlC", "\x03"}, Key{"EAcute", "\xc3\xa9"},
                      Key{"Euro", "\xe2\x82\xac"}, Key{"Emoji", "\xf0\x9f\x98\x80"}, Key{"CursorUp", "\x1b[A"},
                      Key{"CtrlCursorUp", "\x1b[1;5A"}, Key{"F5", "\x1b[15~"},
                      Key{"CursorUpInApplicationMode", "\x1bOA"}, Key{"F1", "\x1bOP"},
                      Key{"F1OfTheLinuxConsole", "\x1b[[A"}, Key{"AltX", "\x1bx"},
                      Key{"AltEAcute", "\x1b\xc3\xa9"}, Key{"AltCursorUp", "\x1b\x1b[A"},
                      Key{"EscapeAlone", "\x1b"}),
    [](const ::testing::TestParamInfo<Key>& test) { return std::string(test.param.name); });

// A key whose bytes arrive apart (a slow link, ssh) is still one key: the
// rest follows 15 ms after the keyboard took the first part, later than a
// terminal sends a key but well within what a key may take.
struct SplitKey {
  const char* name;
  std::string first;
  std::string rest;
  friend void PrintTo(const SplitKey& test, std::ostream* out) { *out << test.name; }
};

class KeyArrivingApart : public ::testing::TestWithParam<SplitKey> {};

TEST_P(KeyArrivingApart, IsTakenWholeAndTheTypeaheadStays) {
  const vcalc::Pty terminal;
  LinuxKeyboard keyboard(terminal.Slave());
  OneWait waits;
  keyboard.TakeOver();
  Type(terminal, GetParam().first);
  std::atomic<bool> restTyped{false};
  std::thread link([&] {
    if (!TakenByTheKeyboard(terminal)) return;
    // The link's own delay: the behaviour under test, not a wait for an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    const std::string rest = GetParam().rest + "z";
    restTyped = ::write(terminal.Master(), rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
  });

  EXPECT_EQ(keyboard.Poll(waits.wait).kind, KeyPoll::Key);
  link.join();
  ASSERT_TRUE(restTyped) << "the first part was never taken";
  pollfd arrived{terminal.Slave(), POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, ArrivalBoundMs), 1);
  EXPECT_EQ(Pending(terminal), "z");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyArrivingApart,
                         ::testing::Values(SplitKey{"CursorUpAfterItsEscape", "\x1b", "[A"},
                                           SplitKey{"F5AfterItsParameterStarts", "\x1b[1", "5~"},
                                           SplitKey{"EAcuteBetweenItsBytes", "\xc3", "\xa9"}),
                         [](const ::testing::TestParamInfo<SplitKey>& test) { return std::string(test.param.name); });

// A stop request ends the wait for the rest of a key at once: the key is
// taken as far as it came, and the rest stays for the shell.
TEST(Keyboard, AStopRequestEndsTheWaitForTheRestOfAKey) {
  const vcalc::Pty terminal;
  LinuxKeyboard keyboard(terminal.Slave());
  OneWait waits;
  keyboard.TakeOver();
  Type(terminal, "\x1b[A");
  ASSERT_EQ(raise(SIGTERM), 0);

  EXPECT_EQ(keyboard.Poll(waits.wait).kind, KeyPoll::Key);
  EXPECT_EQ(Pending(terminal), "[A");
  EXPECT_TRUE(waits.wait.StopRequested());
}

// A fault in reading standard input is one, with its cause, and not its end.
struct Unreadable {
  const char* name;
  std::function<int(const vcalc::Pty&)> open;
  int error;
  bool keyTyped = false;  // on the terminal, once it is the keyboard
  friend void PrintTo(const Unreadable& test, std::ostream* out) { *out << test.name; }
};

class UnreadableInput : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableInput, IsAReadErrorWithItsCause) {
  const vcalc::Pty terminal;
  const int fd = GetParam().open(terminal);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  LinuxKeyboard keyboard(fd);
  OneWait waits;
  keyboard.TakeOver();
  if (GetParam().keyTyped) Type(terminal, "q");

  const KeyPollResult polled = keyboard.Poll(waits.wait);
  EXPECT_EQ(polled.kind, KeyPoll::ReadError);
  EXPECT_EQ(polled.reason, std::strerror(GetParam().error));
  keyboard.GiveBack();
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnreadableInput,
    ::testing::Values(
        Unreadable{"Directory", [](const vcalc::Pty&) { return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
                   EISDIR},
        Unreadable{"WriteOnlyFile", [](const vcalc::Pty&) { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); },
                   EBADF},
        Unreadable{"EventFd", [](const vcalc::Pty&) { return eventfd(1, EFD_CLOEXEC); }, EINVAL},
        Unreadable{"UnconnectedSocket", [](const vcalc::Pty&) { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); },
                   ENOTCONN},
        Unreadable{"WriteOnlyTerminal",
                   [](const vcalc::Pty& terminal) {
                     return ::open(terminal.SlavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
                   },
                   EBADF, true}),
    [](const ::testing::TestParamInfo<Unreadable>& test) { return std::string(test.param.name); });

TEST(Keyboard, GivenBackAsFoundAndNoLongerRead) {
  const vcalc::Pty terminal;
  const termios found = terminal.Settings();
  LinuxKeyboard keyboard(terminal.Slave());
  OneWait waits;
  keyboard.TakeOver();
  ASSERT_FALSE(vcalc::SameSettings(terminal.Settings(), found));
  EXPECT_EQ(keyboard.Poll(waits.wait).kind, KeyPoll::NoKey);

  keyboard.GiveBack();
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), found));
  EXPECT_EQ(keyboard.WaitDescriptor(), -1);
  Type(terminal, "q\n");
  EXPECT_EQ(keyboard.Poll(waits.wait).kind, KeyPoll::NoKey);
}

}  // namespace
}  // namespace zorvek::linux_platform
