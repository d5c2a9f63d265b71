#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "TestLockDirectory.h"
#include "E2eRun.h"
#include "OpenWatch.h"
#include "OtherHolder.h"
#include "RealTime.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;
using vcalc::OtherHolder;

// What COM1's path may lead to that is not a port. Each is refused before
// it is opened; nothing at its end is written, truncated or created.
enum class Target { Missing, GonePty, RegularFile, Directory, Fifo, Null, Zero, Full, PtyMaster, Tty, Keyboard };

struct Refusal {
  const char* name;
  Target target;
  int number;
  const char* told;  // the cause on standard error
  // A device: its numbers, and the node that stands for it on this machine.
  unsigned major = 0;
  unsigned minor = 0;
  const char* node = nullptr;
  friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }
};

const Refusal Refusals[] = {
    {"Missing", Target::Missing, 68, "does not exist (is the adapter plugged in? ls /dev/serial/by-id/)"},
    {"GonePty", Target::GonePty, 68,
     "does not exist: the pseudo-terminal /dev/pts/999999 is gone, and the bridge that made it (such as socat) "
     "with it; start the bridge again"},
    {"RegularFile", Target::RegularFile, 68, "is a regular file, not a serial port"},
    {"Directory", Target::Directory, 68, "is a directory, not a serial port"},
    {"Fifo", Target::Fifo, 68, "is a FIFO, not a serial port"},
    {"DevNull", Target::Null, 68, "is a device of another kind (character device 1:3)", 1, 3, "/dev/null"},
    {"DevZero", Target::Zero, 68, "is a device of another kind (character device 1:5)", 1, 5, "/dev/zero"},
    {"DevFull", Target::Full, 68, "is a device of another kind (character device 1:7)", 1, 7, "/dev/full"},
    {"DevPtmx", Target::PtyMaster, 68, "is a terminal master", 5, 2, "/dev/ptmx"},
    {"DevTty", Target::Tty, 55, "is this tool's own terminal", 5, 0, "/dev/tty"},
    {"KeyboardTerminal", Target::Keyboard, 55, "is this tool's own terminal"},
};

using RefusalCase = std::tuple<Refusal, bool>;  // and whether named through a symlink

std::string RefusalName(const ::testing::TestParamInfo<RefusalCase>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "ThroughALink" : "");
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
  return names;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The console line of a numbered error, alone, exit status 1, and the
// cause on standard error with the port and the device as it was named.
void ExpectFatal(const RunResult& result, int number, const std::string& device, const std::string& told) {
  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(result.console, FatalLine(number) + "\r\n");
  ExpectOneDiagnosticLine(result);
  EXPECT_NE(result.errors.find("COM1 is " + device + ": "), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(told), std::string::npos) << result.errors;
  ExpectLeftAsFound(result);
}

// A scratch directory for the things named as devices.
class DeviceErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvek-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);
    fs::remove_all(dir_);
  }

  RunResult RunOnCom1(const std::string& device, bool asNobody = false) {
    RunOptions options = ZorvekWith({});
    options.devices[0] = device;
    options.asNobody = asNobody;
    return calculator_.Run(options);
  }

  // The target of a case; a device is a node of its own numbers here where
  // one may be made, so that an open of it, and only of it, can be seen.
  fs::path Make(const Refusal& refusal) {
    const fs::path target = dir_ / "target";
    switch (refusal.target) {
      case Target::Missing:
        return target;
      case Target::GonePty:
        // As a bridge killed before it could remove its link leaves it.
        fs::create_symlink("/dev/pts/999999", target);
        return target;
      case Target::RegularFile:
        std::ofstream(target, std::ios::binary) << "calculator\n";
        return target;
      case Target::Directory:
        fs::create_directory(target);
        return target;
      case Target::Fifo:
        EXPECT_EQ(mkfifo(target.c_str(), 0600), 0);
        // Held open for reading, so that a write would land here.
        reader_ = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader_, 0);
        return target;
      case Target::Keyboard:
        return calculator_.Keyboard().SlavePath();
      case Target::PtyMaster:
        // A copy of its node would make no terminal: the real one would.
        return refusal.node;
      default:
        if (mknod(target.c_str(), S_IFCHR | 0666, makedev(refusal.major, refusal.minor)) == 0) return target;
        return refusal.node;
    }
  }

  // A node of COM1's own line owned by root, which the user nobody, who is
  // in no group but its own, may not open.
  std::string RefusingNode(gid_t group, mode_t mode) {
    struct stat line {};
    EXPECT_EQ(stat(calculator_.SerialPath(1).c_str(), &line), 0);
    const fs::path node = dir_ / "com1";
    EXPECT_EQ(chmod(dir_.c_str(), 0755), 0);
    EXPECT_EQ(mknod(node.c_str(), S_IFCHR | mode, line.st_rdev), 0) << std::strerror(errno);
    EXPECT_EQ(chown(node.c_str(), 0, group), 0) << std::strerror(errno);
    EXPECT_EQ(chmod(node.c_str(), mode), 0);
    return node.string();
  }

  void WatchOpens(const fs::path& target) {
    if (!target.string().starts_with(dir_.string()) || !fs::exists(target)) return;
    opens_.emplace(target.string());
  }
  bool Opened() {
    if (!opens_) return false;
    opens_->Take(vcalc::Now());
    return opens_->Opens() > 0;
  }

  fs::path dir_;
  int reader_ = -1;
  std::optional<vcalc::OpenWatch> opens_;
  VirtualCalculator calculator_;
};

class DeviceRefusals : public DeviceErrors, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DeviceRefusals, AreRefusedBeforeAnOpenAndLeftAsFound) {
  const auto& [refusal, throughALink] = GetParam();
  const fs::path target = Make(refusal);
  fs::path named = target;
  if (throughALink) {
    named = dir_ / "com1";
    fs::create_symlink(target, named);
  }
  struct stat before {};
  const bool exists = stat(target.c_str(), &before) == 0;
  const std::set<std::string> listed = Listing(dir_);
  WatchOpens(target);

  ExpectFatal(RunOnCom1(named.string()), refusal.number, named.string(), refusal.told);

  EXPECT_FALSE(Opened()) << "the device was opened";
  EXPECT_EQ(Listing(dir_), listed) << "something was created";
  // The machine's own node (/dev/ptmx) is every program's: a write to any
  // pty's master, anywhere, moves its times, so only its mode is judged.
  const bool machinesOwn = refusal.node != nullptr && target == refusal.node;
  if (exists) {
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    if (!machinesOwn) {
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  if (refusal.target == Target::RegularFile) {
    EXPECT_EQ(Contents(target), "calculator\n");
  }
  if (reader_ >= 0) {
    char byte = 0;
    EXPECT_LE(::read(reader_, &byte, 1), 0) << "a byte reached the FIFO";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, DeviceRefusals, ::testing::Combine(::testing::ValuesIn(Refusals), ::testing::Bool()),
                         RefusalName);

// A typo such as ZORVEK_COM1=$UNSET must not fall back to a real UART.
TEST_F(DeviceErrors, VariableSetButEmptyIs68AndNamesIt) {
  const RunResult result = RunOnCom1("");
  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(result.console, FatalLine(68) + "\r\n");
  ExpectOneDiagnosticLine(result);
  EXPECT_NE(result.errors.find("COM1: ZORVEK_COM1 is set but empty"), std::string::npos) << result.errors;
  ExpectLeftAsFound(result);
}

TEST_F(DeviceErrors, PortLockedByAnotherProcessIs55AndNamesTheHolder) {
  ASSERT_EQ(flock(calculator_.SerialSlave(1), LOCK_EX | LOCK_NB), 0);
  const RunResult result = RunOnCom1(calculator_.SerialPath(1));

  ExpectFatal(result, 55, calculator_.SerialPath(1), "is in use: process " + std::to_string(getpid()) + " (");
  EXPECT_TRUE(result.Port(1).received.Bytes().empty());
  EXPECT_FALSE(result.Port(1).whileOpen.has_value()) << "the locked port's settings were changed";
  EXPECT_TRUE(vcalc::SameSettings(result.Port(1).after, result.Port(1).before));
}

// Any local user may name a file or a process so as to drive whoever's
// terminal shows the name: both are shown escaped, on the one line.
TEST_F(DeviceErrors, ANameFromOutsideIsShownEscaped) {
  const fs::path named = dir_ / "com1\x1b]0;owned\a\x1b[2J\n";
  fs::create_symlink(calculator_.SerialPath(1), named);
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(release[1]);
    prctl(PR_SET_NAME, "\x1b]0;x\a\x1b[2J");
    const int fd = ::open(named.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &locked, 1);
    char byte = 0;
    (void)!::read(release[0], &byte, 1);
    _exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char locked = 0;
  const bool told = ::read(ready[0], &locked, 1) == 1;
  RunResult result;
  if (told && locked == 'y') result = RunOnCom1(named.string());
  ::close(release[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_EQ(locked, 'y') << "the holder could not lock the port";

  ExpectFatal(result, 55, (dir_ / "com1\\x1b]0;owned\\x07\\x1b[2J\\n").string(),
              "is in use: process " + std::to_string(holder) + " (\\x1b]0;x\\x07\\x1b[2J)");
  EXPECT_EQ(result.errors.find('\x1b'), std::string::npos) << VisibleText(result.errors);
}

TEST_F(DeviceErrors, NoAccessIs70AndSaysHowToGetIt) {
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout on this machine";
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const std::string port = RefusingNode(dialout->gr_gid, 0660);
  const RunResult result = RunOnCom1(port, true);
  ExpectFatal(result, 70, port,
              "permission denied; the device belongs to group dialout: sudo usermod -aG dialout $USER, then log in "
              "again");
}

// Joining root's group would give far more than a port, and no group of a
// 0600 device may open it at all.
TEST_F(DeviceErrors, NoAccessToARootOnlyDeviceSaysWhoMayOpenItAndJoinsNoGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const std::string port = RefusingNode(0, 0600);
  const RunResult result = RunOnCom1(port, true);
  ExpectFatal(result, 70, port,
              "permission denied; owner root, group root, mode 0600: only its owner may read and write it; a udev "
              "rule");
  EXPECT_EQ(result.errors.find("usermod"), std::string::npos) << result.errors;
}

// A getty or a login's shell on the line: its screen would show the
// lines, and its settings are its own. The kernel tells it of an open
// terminal only, before anything of it is read or set.
TEST_F(DeviceErrors, AnotherSessionsControllingTerminalIs55AndIsLeftAsItWas) {
  const int line = calculator_.SerialSlave(1);
  const OtherHolder session([line] { return ioctl(line, TIOCSCTTY, 0) == 0; });
  ASSERT_TRUE(session.Prepared()) << "the pty could not be made a controlling terminal";
  const RunResult result = RunOnCom1(calculator_.SerialPath(1));

  ExpectFatal(result, 55, calculator_.SerialPath(1),
              "is a session's controlling terminal, led by process " + std::to_string(session.Pid()) + " (");
  EXPECT_NE(result.errors.find("a getty or a shell runs on it"), std::string::npos) << result.errors;
  EXPECT_TRUE(result.Port(1).received.Bytes().empty());
  EXPECT_FALSE(result.Port(1).whileOpen.has_value()) << "its settings were changed";
}

// The lock files of the serial tools of this system (minicom, cu, ...),
// under the name the port is given and under that of its device.
enum class LockHolder { Live, Gone, NamesNoProcess };
enum class LockName { AsGiven, Device };

struct LockFileCase {
  const char* name;
  LockHolder holder;
  LockName under;
  friend void PrintTo(const LockFileCase& lock, std::ostream* out) { *out << lock.name; }
};

const LockFileCase LockFileCases[] = {
    {"LiveUnderTheGivenName", LockHolder::Live, LockName::AsGiven},
    {"LiveUnderTheDevicesName", LockHolder::Live, LockName::Device},
    {"GoneUnderTheGivenName", LockHolder::Gone, LockName::AsGiven},
    {"GoneUnderTheDevicesName", LockHolder::Gone, LockName::Device},
    {"NamesNoProcessUnderTheGivenName", LockHolder::NamesNoProcess, LockName::AsGiven},
    {"NamesNoProcessUnderTheDevicesName", LockHolder::NamesNoProcess, LockName::Device},
};

std::string LockFilePath(const std::string& name) { return vcalc::TestLockDirectory() + "/LCK.." + name; }

std::string LockFileOf(int pid) {
  std::string text = std::to_string(pid);
  return std::string(10 - text.size(), ' ') + text + "\n";
}

class LockFiles : public DeviceErrors, public ::testing::WithParamInterface<LockFileCase> {};

TEST_P(LockFiles, ALiveHolderIs55AndAStaleFileIsRemoved) {
  const LockFileCase& lock = GetParam();
  const fs::path named = dir_ / "com1";
  fs::create_symlink(calculator_.SerialPath(1), named);
  const std::string name =
      lock.under == LockName::AsGiven ? "com1" : fs::path(calculator_.SerialPath(1)).filename().string();
  // Its name is its own to choose, and reaches the user's terminal.
  const OtherHolder holder([] { return prctl(PR_SET_NAME, "\x1b]0;x\a") == 0; });
  ASSERT_TRUE(holder.Prepared());
  std::optional<OtherHolder> gone;
  std::string contents;
  switch (lock.holder) {
    case LockHolder::Live:
      contents = LockFileOf(holder.Pid());
      break;
    case LockHolder::Gone:
      gone.emplace([] { return true; });
      contents = LockFileOf(gone->Pid());
      gone.reset();
      break;
    case LockHolder::NamesNoProcess:
      break;
  }
  // A killed run earlier in this process may have left one for a pty of
  // the same number.
  fs::remove(LockFilePath(name));
  const std::set<std::string> found = Listing(vcalc::TestLockDirectory());
  std::ofstream(LockFilePath(name), std::ios::binary) << contents;

  RunOptions options = ZorvekWith({"/N1"});
  options.devices[0] = named.string();
  const RunResult result =
      lock.holder == LockHolder::Gone ? RunEarlyInSecond(calculator_, options) : calculator_.Run(options);

  if (lock.holder == LockHolder::Gone) {
    ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
    ExpectTimeLines(result.Port(1), 1);
    EXPECT_FALSE(fs::exists(LockFilePath(name))) << "the stale lock file stayed";
    EXPECT_EQ(Listing(vcalc::TestLockDirectory()), found);
    return;
  }
  const std::string told = lock.holder == LockHolder::Live
                               ? "is in use: process " + std::to_string(holder.Pid()) +
                                     " (\\x1b]0;x\\x07) holds its lock file " + LockFilePath(name) + "; stop it"
                               : "is locked by " + LockFilePath(name) + ", which names no process";
  ExpectFatal(result, 55, named.string(), told);
  EXPECT_EQ(result.Port(1).opens, 0u) << "the locked port was opened";
  EXPECT_TRUE(result.Port(1).received.Bytes().empty());
  EXPECT_EQ(Contents(LockFilePath(name)), contents) << "the holder's lock file changed";
  fs::remove(LockFilePath(name));
  EXPECT_EQ(Listing(vcalc::TestLockDirectory()), found) << "a lock file of the run stayed";
}

INSTANTIATE_TEST_SUITE_P(Holders, LockFiles, ::testing::ValuesIn(LockFileCases), CaseName<LockFileCase>);

// The run's own lock file is there while it sends, written as the
// convention has it, and gone however the run ends.
struct RunEnding {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<SignalSend> signals;
  friend void PrintTo(const RunEnding& ending, std::ostream* out) { *out << ending.name; }
};

class OwnLockFile : public DeviceErrors, public ::testing::WithParamInterface<RunEnding> {};

// The parent of process `pid`, from /proc.
std::optional<pid_t> ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string state;
  pid_t parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
}

TEST_P(OwnLockFile, IsHeldWhileTheRunSendsAndGoneAfterIt) {
  const std::string path = LockFilePath(fs::path(calculator_.SerialPath(1)).filename().string());
  RunOptions options = ZorvekWith(GetParam().arguments);
  options.signals = GetParam().signals;
  std::optional<std::string> whileSending;
  std::optional<pid_t> holdersParent;
  fs::remove(path);
  const std::set<std::string> found = Listing(vcalc::TestLockDirectory());
  options.onLine = [&](int, const vcalc::ReceivedLine&) {
    if (whileSending) return;
    whileSending = Contents(path);
    if (whileSending->size() == 11) holdersParent = ParentOf(std::atoi(whileSending->c_str()));
  };
  const RunResult result = RunEarlyInSecond(calculator_, options);
  ASSERT_FALSE(result.Port(1).received.Lines().empty()) << Describe(result);
  ASSERT_TRUE(whileSending.has_value());
  // Ten characters, the pid right-aligned, and a line feed.
  ASSERT_EQ(whileSending->size(), 11u) << VisibleText(*whileSending);
  EXPECT_EQ(*whileSending, LockFileOf(std::atoi(whileSending->c_str()))) << VisibleText(*whileSending);
  // The harness's own child, the run, whatever wraps it (exec, strace -D).
  EXPECT_EQ(holdersParent, getpid());
  EXPECT_FALSE(fs::exists(path)) << "the lock file stayed after the run: " << Describe(result);
  EXPECT_EQ(Listing(vcalc::TestLockDirectory()), found);
}

const RunEnding RunEndings[] = {
    {"LinesDone", {"/N2"}, {}},
    {"StopRequest", {"/N-1"}, {SignalSend{SIGTERM, KeyMoment::AfterLines, 1}}},
    {"FatalSignal", {"/N-1"}, {SignalSend{SIGUSR1, KeyMoment::AfterLines, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Endings, OwnLockFile, ::testing::ValuesIn(RunEndings), CaseName<RunEnding>);

// Too few descriptors is a limit of this process, not a missing adapter;
// each limit below what a run needs fails where it first bites.
TEST_F(DeviceErrors, TooFewDescriptorsAreToldAsALimitNotAsAMissingAdapter) {
#ifdef ZORVEK_SANITIZED_BINARY
  GTEST_SKIP() << "UndefinedBehaviorSanitizer's checks need descriptors of their own, and fail without them";
#endif
  bool toldTheLimit = false;
  bool ran = false;
  for (rlim_t limit = 4; limit <= 32 && !ran; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    RunOptions options = ZorvekWith({"/N1"});
    options.openFileLimit = limit;
    options.input = InputSource::IdlePipe;
    const RunResult result = RunEarlyInSecond(calculator_, options);
    ran = result.status.ExitedWith(0);
    if (ran || result.status.ExitedWith(127)) continue;  // 127: the loader, before the tool
    EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
    EXPECT_EQ(result.errors.find("plugged in"), std::string::npos) << result.errors;
    toldTheLimit = toldTheLimit || result.errors.find("this process has as many files open as it may (ulimit -n "
                                                      "raises the limit)") != std::string::npos;
    ExpectLeftAsFound(result);
  }
  EXPECT_TRUE(ran) << "no limit up to 32 let the run through";
  EXPECT_TRUE(toldTheLimit);
}

// SIGKILL gives nothing back. Nothing it leaves (a lock, its settings)
// may keep the next run out, also for a user who is not root, while the
// far end keeps the line open. Exclusive mode is the terminal's own: the
// kernel drops it with a real port's last close, but a pty's slave keeps
// it while the master is open, until cleared as its far end clears it.
TEST_F(DeviceErrors, AKilledRunDoesNotKeepTheNextUserOut) {
  RunOptions killed = ZorvekWith({"/N-1"});
  killed.signals = {SignalSend{SIGKILL, KeyMoment::AfterLines, 1}};
  const RunResult first = calculator_.Run(killed);
  ASSERT_EQ(first.status.kind, vcalc::ExitStatus::Kind::Signaled) << Describe(first);
  ASSERT_EQ(first.status.signal, SIGKILL);
  // Killed as soon as its first line ended, a second before the next.
  ExpectTimeLines(first.Port(1), 1);
  // Left in the killed run's own settings, which the next run must find
  // and give back as they are.
  EXPECT_FALSE(vcalc::SameSettings(first.Port(1).after, first.Port(1).before));
  int exclusive = 0;
  ASSERT_EQ(ioctl(calculator_.SerialSlave(1), TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);
  ASSERT_EQ(ioctl(calculator_.SerialSlave(1), TIOCNXCL), 0);

  RunOptions next = ZorvekWith({"/N1"});
  next.asNobody = true;
  const RunResult second = RunEarlyInSecond(calculator_, next);
  ASSERT_TRUE(second.status.ExitedWith(0)) << Describe(second);
  ExpectTimeLines(second.Port(1), 1);
  EXPECT_EQ(second.console, "");
  ExpectLeftAsFound(second);
}

}  // namespace
}  // namespace zorvek::e2e
