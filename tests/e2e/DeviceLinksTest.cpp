#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>

#include "E2eRun.h"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

// What the device path may lead to. Only a terminal is a port; the link
// is followed, and nothing at its end is written, truncated or created.
enum class Target { RegularFile, Directory, Fifo };

struct Link {
  const char* name;
  Target target;
  friend void PrintTo(const Link& test, std::ostream* out) { *out << test.name; }
};

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
  return names;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeviceLinks : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvek-e2e-links-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  int reader_ = -1;
};

TEST_P(DeviceLinks, ToAnythingButATerminalAre68) {
  const fs::path target = dir_ / "target";
  switch (GetParam().target) {
    case Target::RegularFile:
      std::ofstream(target, std::ios::binary) << "calculator\n";
      break;
    case Target::Directory:
      fs::create_directory(target);
      break;
    case Target::Fifo:
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
      // Held open for reading, so that a write would land here.
      reader_ = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader_, 0);
      break;
  }
  const fs::path link = dir_ / "com1";
  fs::create_symlink(target, link);
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  const std::set<std::string> listed = Listing(dir_);

  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({});
  options.devices[0] = link.string();
  const RunResult result = calculator.Run(options);

  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(result.console, FatalLine(68) + "\r\n");
  EXPECT_EQ(Listing(dir_), listed) << "something was created";
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode, before.st_mode);
  if (GetParam().target == Target::RegularFile) {
    EXPECT_EQ(Contents(target), "calculator\n");
  }
  if (reader_ >= 0) {
    char byte = 0;
    EXPECT_LE(::read(reader_, &byte, 1), 0) << "a byte reached the FIFO";
  }
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(Targets, DeviceLinks,
                         ::testing::Values(Link{"RegularFile", Target::RegularFile},
                                           Link{"Directory", Target::Directory}, Link{"Fifo", Target::Fifo}),
                         CaseName<Link>);

// A named link to a port, as udev makes them, is the port itself.
TEST(DeviceLink, ToAPseudoTerminalIsFollowed) {
  char pattern[] = "/tmp/zorvek-e2e-links-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  VirtualCalculator calculator;
  fs::create_symlink(calculator.SerialPath(1), dir / "com1");
  RunOptions options = ZorvekWith({});
  options.devices[0] = (dir / "com1").string();
  const RunResult result = RunEarlyInSecond(calculator, options);
  fs::remove_all(dir);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 1);
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
