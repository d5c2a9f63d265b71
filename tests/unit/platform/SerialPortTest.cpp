#include "platform/linux/port/SerialPort.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Pty.h"
#include "RaisedNumber.h"
#include "TestLockDirectory.h"

namespace zorvek::linux_platform {
namespace {

using vcalc::SameSettings;

using test_support::RaisedError;

std::pair<int, std::string> RefusalOf(const std::string& path, int speed) {
  RunSignals signals(ClosedPipe::FailsTheWrite);
  RunWait wait(signals);
  return RaisedError([&] { (void)OpenSerialDevice(path, speed, wait); });
}

// The errno of an open of `path` by the user nobody; 0 when it opened.
int OpenedAsNobody(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(255);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A pty whose slave stands for COM1, its master held like a far end's.
class LinuxSerialDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZORVEK_COM1", pty_.SlavePath().c_str(), 1);
    setenv("ZORVEK_LOCK_DIR", vcalc::TestLockDirectory().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZORVEK_COM1");
    unsetenv("ZORVEK_LOCK_DIR");
  }

  termios Now() const { return pty_.Settings(); }
  // Through the fixture's own descriptor, opened before the port was held:
  // exclusive mode keeps any new open but root's off.
  bool Locked() const {
    const bool locked = flock(slave_, LOCK_EX | LOCK_NB) != 0;
    if (!locked) flock(slave_, LOCK_UN);
    return locked;
  }

  // This process's descriptors on the pty's slave, O_PATH ones included.
  int DescriptorsOnLine() const {
    const std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir("/proc/self/fd"), closedir);
    struct stat line {};
    if (!fds || fstat(slave_, &line) != 0) return -1;
    int count = 0;
    while (const dirent* entry = readdir(fds.get())) {
      struct stat st {};
      if (entry->d_name[0] != '.' && fstatat(dirfd(fds.get()), entry->d_name, &st, 0) == 0 &&
          S_ISCHR(st.st_mode) && st.st_rdev == line.st_rdev) {
        ++count;
      }
    }
    return count;
  }

  RunSignals signals_{ClosedPipe::FailsTheWrite};
  RunWait wait_{signals_};
  const vcalc::Pty pty_;
  const int slave_ = pty_.Slave();
  const std::string& path_ = pty_.SlavePath();
  const termios found_ = pty_.Settings();
};

TEST_F(LinuxSerialDeviceTest, TakesThePortAndGivesItBackAsFound) {
  const std::unique_ptr<SerialDevice> device = OpenSerialDevice(path_, 2400, wait_);
  const termios taken = Now();
  EXPECT_EQ(cfgetospeed(&taken), B2400);
  EXPECT_EQ(taken.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(Locked());
  int exclusive = 0;
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);

  device->Release();
  EXPECT_TRUE(SameSettings(Now(), found_));
  EXPECT_FALSE(Locked());
  // It lives on a pty's slave for as long as the master is open.
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

// minicom and screen take no lock of any kind: exclusive mode keeps a
// user's copy off the port while it is held, and only then.
TEST_F(LinuxSerialDeviceTest, AProgramThatHeedsNoLockIsKeptOffWhileThePortIsHeld) {
  if (geteuid() != 0) GTEST_SKIP() << "opening as the user nobody needs root";
  ASSERT_EQ(fchmod(slave_, 0666), 0);
  ASSERT_EQ(OpenedAsNobody(path_), 0);
  const std::unique_ptr<SerialDevice> device = OpenSerialDevice(path_, 9600, wait_);
  EXPECT_EQ(OpenedAsNobody(path_), EBUSY);
  device->Release();
  EXPECT_EQ(OpenedAsNobody(path_), 0);
}

// A file, or a directory that may not be searched, in the lock
// directory's place holds no lock file: the flock alone keeps the port.
TEST_F(LinuxSerialDeviceTest, ALockDirectoryThatIsAFileLeavesTheFlockAlone) {
  char pattern[] = "/tmp/zorvek-lockfile-XXXXXX";
  const int file = mkstemp(pattern);
  ASSERT_GE(file, 0);
  ::close(file);
  setenv("ZORVEK_LOCK_DIR", pattern, 1);
  const auto [number, detail] = RaisedError([this] { OpenSerialDevice(path_, 9600, wait_)->Release(); });
  unlink(pattern);
  EXPECT_EQ(number, 0) << detail;
}

// The path's handle, taken to judge and open the very file, goes once the
// port is open: a run holds the device by one descriptor.
TEST_F(LinuxSerialDeviceTest, HoldsTheDeviceByOneDescriptorOnceOpen) {
  const int before = DescriptorsOnLine();
  const std::unique_ptr<SerialDevice> device = OpenSerialDevice(path_, 9600, wait_);
  EXPECT_EQ(DescriptorsOnLine(), before + 1);
  device->Release();
  EXPECT_EQ(DescriptorsOnLine(), before);
}

// With the far end's flow stopped the device takes nothing; a stop request
// ends the wait for room at once rather than at its bound, and the port
// still goes back as found.
TEST_F(LinuxSerialDeviceTest, AStopRequestEndsTheWaitForRoomWithTheFlowStopped) {
  const std::unique_ptr<SerialDevice> device = OpenSerialDevice(path_, 9600, wait_);
  const int farEnd = slave_;  // opened before the port was held exclusive
  ASSERT_EQ(tcflow(farEnd, TCOOFF), 0);
  EXPECT_EQ(device->Write(" 12.0001\r").status, SerialWriteStatus::WouldBlock);
  EXPECT_EQ(device->WaitWritable(std::chrono::milliseconds(20)), WaitEnd::Deadline);
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(device->WaitWritable(std::chrono::hours(1)), WaitEnd::StopRequest);
  device->Release();
  tcflow(farEnd, TCOON);
  EXPECT_TRUE(SameSettings(Now(), found_));
  EXPECT_FALSE(Locked());
}

TEST_F(LinuxSerialDeviceTest, ASpeedNoLineCanBeSetToIs64AndTheDeviceIsUntouched) {
  const auto [number, detail] = RefusalOf(path_, 9601);
  EXPECT_EQ(number, 64);
  EXPECT_NE(detail.find("9601 bit/s"), std::string::npos) << detail;
  EXPECT_TRUE(SameSettings(Now(), found_));
}

TEST_F(LinuxSerialDeviceTest, AnotherProgramsExclusiveModeIs55AndIsLeftSet) {
  ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);
  const auto [number, detail] = RefusalOf(path_, 9600);
  EXPECT_EQ(number, 55);
  EXPECT_NE(detail.find("exclusive mode"), std::string::npos) << detail;
  int exclusive = 0;
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);
  EXPECT_TRUE(SameSettings(Now(), found_));
  // Only root opens a line in exclusive mode, and the lock is tried on an
  // open of its own.
  ioctl(slave_, TIOCNXCL);
  EXPECT_FALSE(Locked());
}

}  // namespace
}  // namespace zorvek::linux_platform
