#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "E2eRun.h"

namespace zorvek::e2e {
namespace {

// A scratch directory for the things named as devices.
class DeviceErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvek-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The console line of a numbered error, alone, and exit status 1.
  static void ExpectFatal(const RunResult& result, int number) {
    EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
    EXPECT_EQ(result.console, FatalLine(number) + "\r\n");
    ExpectLeftAsFound(result);
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  RunResult RunOnCom1(const std::string& device) {
    RunOptions options = ZorvekWith({});
    options.devices[0] = device;
    return calculator_.Run(options);
  }

  std::string dir_;
  VirtualCalculator calculator_;
};

TEST_F(DeviceErrors, MissingDeviceIs68) { ExpectFatal(RunOnCom1(dir_ + "/absent"), 68); }

TEST_F(DeviceErrors, RegularFileIs68AndIsLeftUnchanged) {
  const std::string path = dir_ + "/com1";
  { std::ofstream(path, std::ios::binary) << "calculator\n"; }
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  ExpectFatal(RunOnCom1(path), 68);

  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(Contents(path), "calculator\n");
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(DeviceErrors, DirectoryIs68) { ExpectFatal(RunOnCom1(dir_), 68); }

TEST_F(DeviceErrors, FifoIs68AndGetsNoByte) {
  const std::string path = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Held open for reading so that a write would land here.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  ExpectFatal(RunOnCom1(path), 68);

  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
}

TEST_F(DeviceErrors, PortLockedByAnotherProcessIs55AndIsLeftUntouched) {
  ASSERT_EQ(flock(calculator_.SerialSlave(1), LOCK_EX | LOCK_NB), 0);
  const RunResult result = RunOnCom1(calculator_.SerialPath(1));

  ExpectFatal(result, 55);
  EXPECT_TRUE(result.Port(1).received.Bytes().empty());
  EXPECT_FALSE(result.Port(1).openSeenAt.has_value()) << "the locked port's settings were changed";
  EXPECT_TRUE(vcalc::SameSettings(result.Port(1).after, result.Port(1).before));
}

TEST_F(DeviceErrors, NoAccessIs70) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any device";
  ASSERT_EQ(chmod(calculator_.SerialPath(1).c_str(), 0), 0);
  ExpectFatal(RunOnCom1(calculator_.SerialPath(1)), 70);
}

}  // namespace
}  // namespace zorvek::e2e
