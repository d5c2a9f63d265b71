#include "platform/linux/port/SerialPort.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>


#include <chrono>
#include <cstdlib>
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

std::pair<int, std::string> RefusalOf(int port, int speed) {
  RunSignals signals(ClosedPipe::FailsTheWrite);
  RunWait wait(signals);
  return RaisedError([&] { (void)OpenLinuxSerialDevice(port, speed, wait); });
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
  // A flock belongs to the open file description, so this fresh open conflicts even with a lock
  // held by the same process. If the probe gets the lock itself, closing it gives the lock up
  // again.
  bool Locked() const {
    const int other = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool locked = flock(other, LOCK_EX | LOCK_NB) != 0;
    ::close(other);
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
      // Flag 0 follows the /proc link to the open file itself, so the device number can be
      // compared with the line's.
      if (entry->d_name[0] != '.' && fstatat(dirfd(fds.get()), entry->d_name, &st, 0) == 0 &&
          S_ISCHR(st.st_mode) && st.st_rdev == line.st_rdev) {
        ++count;
      }
    }
    return count;
  }

  RunSignals signals_{ClosedPipe::FailsTheWrite};
  RunWait wait_{signals_};
  // Declared first because the members below are initialized from it, in order of declaration.
  const vcalc::Pty pty_;
  const int slave_ = pty_.Slave();
  const std::string& path_ = pty_.SlavePath();
  const termios found_ = pty_.Settings();
};

TEST_F(LinuxSerialDeviceTest, TakesThePortWithoutTheExclusiveFlagAndGivesItBackAsFound) {
  EXPECT_EQ(LinuxSerialDevicePath(1), path_);
  const std::unique_ptr<SerialDevice> device = OpenLinuxSerialDevice(1, 2400, wait_);
  const termios taken = Now();
  EXPECT_EQ(cfgetospeed(&taken), B2400);
  EXPECT_EQ(taken.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(Locked());
  // A killed run could not clear it, and it would keep the next user out.
  int exclusive = 0;
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);

  device->Release();
  EXPECT_TRUE(SameSettings(Now(), found_));
  EXPECT_FALSE(Locked());
}

// The path's handle, taken to judge and open the very file, goes once the
// port is open: a run holds the device by one descriptor.
TEST_F(LinuxSerialDeviceTest, HoldsTheDeviceByOneDescriptorOnceOpen) {
  const int before = DescriptorsOnLine();
  const std::unique_ptr<SerialDevice> device = OpenLinuxSerialDevice(1, 9600, wait_);
  EXPECT_EQ(DescriptorsOnLine(), before + 1);
  device->Release();
  EXPECT_EQ(DescriptorsOnLine(), before);
}

// With the far end's flow stopped the device takes nothing; a stop request
// ends the wait for room at once rather than at its bound, and the port
// still goes back as found.
TEST_F(LinuxSerialDeviceTest, AStopRequestEndsTheWaitForRoomWithTheFlowStopped) {
  const std::unique_ptr<SerialDevice> device = OpenLinuxSerialDevice(1, 9600, wait_);
  const int farEnd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(farEnd, 0);
  ASSERT_EQ(tcflow(farEnd, TCOOFF), 0);
  EXPECT_EQ(device->Write(" 12.0001\r").status, SerialWriteStatus::WouldBlock);
  EXPECT_EQ(device->WaitWritable(std::chrono::milliseconds(20)), WaitEnd::Deadline);
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(device->WaitWritable(std::chrono::hours(1)), WaitEnd::StopRequest);
  device->Release();
  tcflow(farEnd, TCOON);
  ::close(farEnd);
  EXPECT_TRUE(SameSettings(Now(), found_));
  EXPECT_FALSE(Locked());
}

TEST_F(LinuxSerialDeviceTest, ASpeedNoLineCanBeSetToIs64AndTheDeviceIsUntouched) {
  const auto [number, detail] = RefusalOf(1, 9601);
  EXPECT_EQ(number, 64);
  EXPECT_NE(detail.find("9601 bit/s"), std::string::npos) << detail;
  EXPECT_TRUE(SameSettings(Now(), found_));
}

TEST_F(LinuxSerialDeviceTest, AnotherProgramsExclusiveModeIs55AndIsLeftSet) {
  // The flag sits on the terminal, not on a descriptor, so setting it through the fixture's slave
  // can stand for another program's.
  ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);
  const auto [number, detail] = RefusalOf(1, 9600);
  EXPECT_EQ(number, 55);
  EXPECT_NE(detail.find("exclusive mode"), std::string::npos) << detail;
  int exclusive = 0;
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);
  EXPECT_TRUE(SameSettings(Now(), found_));
  EXPECT_FALSE(Locked());
  ioctl(slave_, TIOCNXCL);
}

TEST_F(LinuxSerialDeviceTest, AVariableSetButEmptyIs68AndNamesIt) {
  // COM2, because SetUp has already given COM1 a path. TearDown doesn't know this variable, so the
  // test removes it itself, after both calls that read it.
  setenv("ZORVEK_COM2", "", 1);
  const auto [number, detail] = RaisedError([] { (void)LinuxSerialDevicePath(2); });
  const int opened = RefusalOf(2, 9600).first;
  unsetenv("ZORVEK_COM2");
  EXPECT_EQ(number, 68);
  EXPECT_NE(detail.find("ZORVEK_COM2 is set but empty"), std::string::npos) << detail;
  EXPECT_EQ(opened, 68);
}

}  // namespace
}  // namespace zorvek::linux_platform
