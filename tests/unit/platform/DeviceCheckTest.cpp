#include "platform/linux/port/DeviceCheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "OtherHolder.h"
#include "Pty.h"
#include "RaisedNumber.h"

namespace zorvek::linux_platform {
namespace {

using test_support::RaisedError;

TEST(ControllingTerminalIn, ReadsTheTerminalPastAnyCommandName) {
  const struct {
    const char* stat;
    dev_t terminal;
  } cases[] = {
      {"1234 (bash) S 1200 1234 1234 34818 1234 4194560 0", makedev(136, 2)},
      {"1234 (a) b) (c) S 1 1234 1000 1025 -1 0", makedev(4, 1)},
      // A pty slave past 255: the minor's high bits sit above the major.
      {"77 (x) S 1 77 77 1083392 77 0", makedev(136, 256)},
      {"99 (agetty) S 1 99 99 0 -1 0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ControllingTerminalIn(c.stat), c.terminal) << c.stat;
  EXPECT_FALSE(ControllingTerminalIn("1234 bash S 1 2 3 4"));
  EXPECT_FALSE(ControllingTerminalIn("1234 (bash) S 1 2"));
}

// The kernel's tcgetsid() answers only for the caller's own terminal; the
// session of another is found all the same, and named by its leader.
TEST(SessionsTerminal, IsFoundOnAPtyThatASessionControls) {
  const vcalc::Pty pty;
  struct stat line {};
  ASSERT_EQ(fstat(pty.Slave(), &line), 0);
  EXPECT_EQ(IsASessionsTerminal(pty.Slave()), false);
  EXPECT_EQ(RaisedError([&] { RefuseASessionsTerminal(pty.Slave(), line); }).first, 0);

  const vcalc::OtherHolder leader([&] { return ioctl(pty.Slave(), TIOCSCTTY, 0) == 0; });
  ASSERT_TRUE(leader.Prepared());
  const std::optional<bool> found = IsASessionsTerminal(pty.Slave());
  const auto [number, refusal] = RaisedError([&] { RefuseASessionsTerminal(pty.Slave(), line); });
  EXPECT_EQ(found, true);
  EXPECT_EQ(number, 55);
  EXPECT_EQ(refusal.rfind("is a session's controlling terminal, led by process " + std::to_string(leader.Pid()) + " (", 0), 0u)
      << refusal;
}

// Inside a pid namespace begun within a session, that session's leader is
// not to be seen; the terminal is found on the processes that are.
TEST(SessionsTerminal, IsFoundWhereItsSessionLeaderIsOutsideThePidNamespace) {
  if (geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
  const vcalc::Pty pty;
  struct stat line {};
  ASSERT_EQ(fstat(pty.Slave(), &line), 0);
  int answer[2];
  ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
  const pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    char told = 's';  // no namespace to be had here
    if (setsid() > 0 && ioctl(pty.Slave(), TIOCSCTTY, 0) == 0 && unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) {
      const pid_t inside = fork();
      if (inside == 0) {
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("proc", "/proc", "proc", 0, nullptr) == 0) {
          told = IsASessionsTerminal(pty.Slave()) == true ? 'y' : 'n';
        }
        (void)!::write(answer[1], &told, 1);
        _exit(0);
      }
      if (inside > 0 && waitpid(inside, nullptr, 0) == inside) _exit(0);
    }
    (void)!::write(answer[1], &told, 1);
    _exit(0);
  }
  ::close(answer[1]);
  char told = 0;
  const ssize_t got = ::read(answer[0], &told, 1);
  ::close(answer[0]);
  ASSERT_EQ(waitpid(leader, nullptr, 0), leader);
  ASSERT_EQ(got, 1);
  if (told == 's') GTEST_SKIP() << "no pid namespace may be made here";
  EXPECT_EQ(told, 'y');
}

// In a devpts instance of its own (as a container's console is), makes the
// pty of `number` its controlling terminal and its standard streams, as a
// getty's; the instance's ptys up to it stay open with the process.
bool LeadASessionOnAnotherInstancesPty(unsigned number) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
    return false;
  }
  for (;;) {
    const int master = ::open("/dev/pts/ptmx", O_RDWR | O_NOCTTY);
    unsigned got = 0;
    int unlock = 0;
    if (master < 0 || ioctl(master, TIOCGPTN, &got) != 0 || ioctl(master, TIOCSPTLCK, &unlock) != 0) return false;
    if (got == number) break;
    if (got > number) return false;
  }
  // Opened by a session leader that has none, it becomes its terminal.
  const int terminal = ::open(("/dev/pts/" + std::to_string(number)).c_str(), O_RDWR);
  return terminal >= 0 && dup2(terminal, 0) == 0 && dup2(terminal, 1) == 1 && dup2(terminal, 2) == 2;
}

// Another instance's pty of the same number is another terminal: a session
// on it is not a session on this one.
TEST(SessionsTerminal, IsNotTakenForOneOnAnotherDevptsInstancesPtyOfTheSameNumber) {
  if (geteuid() != 0) GTEST_SKIP() << "a devpts instance of its own needs root";
  const vcalc::Pty pty;
  struct stat line {};
  ASSERT_EQ(fstat(pty.Slave(), &line), 0);
  // The child lets go of this pty, as a container's getty never had it.
  const vcalc::OtherHolder elsewhere([&pty, &line] {
    return ::close(pty.Slave()) == 0 && ::close(pty.Master()) == 0 &&
           LeadASessionOnAnotherInstancesPty(minor(line.st_rdev));
  });
  ASSERT_TRUE(elsewhere.Prepared()) << "no session on another instance's pty could be made";
  std::ifstream stat("/proc/" + std::to_string(elsewhere.Pid()) + "/stat");
  ASSERT_EQ(ControllingTerminalIn(std::string(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>())),
            line.st_rdev)
      << "the other session's terminal has another number";

  EXPECT_EQ(IsASessionsTerminal(pty.Slave()), false);
}

struct Numbers {
  unsigned major;
  unsigned minor;
  bool listedAsTerminal;
  CharDeviceKind kind;
};

TEST(CharDeviceKind, OnlyTerminalLinesArePorts) {
  using K = CharDeviceKind;
  const Numbers cases[] = {
      {4, 64, true, K::Port},              // a built-in UART
      {188, 0, true, K::Port},             // a USB adapter
      {166, 0, true, K::Port},             // a USB modem-class adapter
      {136, 3, false, K::Port},            // a pty slave, not in sysfs
      {143, 1048575, false, K::Port},      // the last pty slave major
      {1, 3, false, K::OtherDevice},       // /dev/null
      {1, 5, false, K::OtherDevice},       // /dev/zero
      {1, 7, false, K::OtherDevice},       // /dev/full
      {10, 130, false, K::OtherDevice},    // a watchdog
      {144, 0, false, K::OtherDevice},     // just past the pty slaves
      {5, 2, true, K::TerminalMaster},     // /dev/ptmx, which sysfs lists
      {128, 0, false, K::TerminalMaster},  // a pty master
      {2, 0, true, K::TerminalMaster},     // a legacy pty master
      {5, 0, true, K::ControllingTerminal},
      {5, 1, true, K::SystemConsole},
      {4, 0, true, K::VirtualConsole},
      {4, 63, true, K::VirtualConsole},
  };
  for (const Numbers& c : cases) {
    EXPECT_EQ(KindOfCharDevice(c.major, c.minor, c.listedAsTerminal), c.kind) << c.major << ":" << c.minor;
  }
}

TEST(CharDeviceKind, SysfsTellsTerminalsFromOtherDevices) {
  EXPECT_TRUE(ListedAsTerminal(5, 0));  // /dev/tty, on any Linux with sysfs
  EXPECT_FALSE(ListedAsTerminal(1, 3));
  EXPECT_FALSE(ListedAsTerminal(4095, 4095));
}

}  // namespace
}  // namespace zorvek::linux_platform
