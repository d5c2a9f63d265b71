#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "E2eRun.h"
#include "ExpectedTimeText.h"
#include "RealTime.h"
#include "TestLockDirectory.h"
#include "platform/linux/Files.h"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* ZoneFile = "/etc/localtime";

std::string BigEndian(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
          static_cast<char>(bits)};
}

// A zone file of one offset east of Greenwich and no transitions, in the
// form zic writes: the 32-bit block, the 64-bit block, the POSIX footer.
std::string FixedZoneFile(const std::string& abbreviation, std::int32_t east, const std::string& posix) {
  std::string header = "TZif2" + std::string(15, '\0');
  for (const std::int32_t count : {0, 0, 0, 0, 1, static_cast<std::int32_t>(abbreviation.size() + 1)}) {
    header += BigEndian(count);
  }
  const std::string types = BigEndian(east) + std::string(2, '\0') + abbreviation + '\0';
  return header + types + header + types + "\n" + posix + "\n";
}

// TZ unset for one test, so that the machine's zone file is the zone.
class UnsetTimeZone {
 public:
  UnsetTimeZone() {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    unsetenv("TZ");
    tzset();
  }
  ~UnsetTimeZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    tzset();
  }
  UnsetTimeZone(const UnsetTimeZone&) = delete;
  UnsetTimeZone& operator=(const UnsetTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A mount namespace of this test's own, left again at the end, in which
// zone files are mounted over /etc/localtime: the machine's file is never
// touched, and the run and this test see the same zone.
class OwnZoneFile {
 public:
  OwnZoneFile() {
    char pattern[] = "/tmp/zorvek-zones-XXXXXX";
    if (mkdtemp(pattern) != nullptr) directory_ = pattern;
    original_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (original_ < 0 || unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("the mounts cannot be made private: ") + std::strerror(errno);
    }
  }
  ~OwnZoneFile() {
    if (original_ >= 0) {
      (void)setns(original_, CLONE_NEWNS);
      ::close(original_);
    }
    if (!directory_.empty()) fs::remove_all(directory_);
  }
  OwnZoneFile(const OwnZoneFile&) = delete;
  OwnZoneFile& operator=(const OwnZoneFile&) = delete;

  // Why zones cannot be mounted here; empty when they can.
  const std::string& Unusable() const { return why_; }

  // Over what stands there now, in one step: a reader sees the old file
  // or the new one, never none.
  bool Put(const std::string& name, const std::string& contents) const {
    const std::string path = directory_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return mount(path.c_str(), ZoneFile, nullptr, MS_BIND, nullptr) == 0;
  }

  // The file put as `name` written over with contents of its size, its
  // modification time then set back, as `cp -p` of a zone of the same size
  // leaves it: the same inode, size and modification time.
  bool Rewrite(const std::string& name, const std::string& contents) const {
    const linux_platform::OwnedDescriptor file(::open((directory_ + "/" + name).c_str(), O_WRONLY | O_CLOEXEC));
    struct stat before {};
    if (!file.Valid() || fstat(file.Get(), &before) != 0 || before.st_size != static_cast<off_t>(contents.size())) {
      return false;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::write(file.Get(), contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
           futimens(file.Get(), times) == 0;
  }

 private:
  std::string directory_;
  int original_ = -1;
  std::string why_;
};

std::string TextAtOffset(time_t instant, long east) {
  const time_t shifted = instant + static_cast<time_t>(east);
  tm fields{};
  gmtime_r(&shifted, &fields);
  return vcalc::ExpectedTimeText(fields.tm_hour, fields.tm_min, fields.tm_sec);
}

constexpr long Dubai = 4 * 3600;
constexpr long Tokyo = 9 * 3600;

// Of one size, as many zones are.
const std::string DubaiZone = FixedZoneFile("ZZD", Dubai, "ZZD-4");
const std::string TokyoZone = FixedZoneFile("ZZT", Tokyo, "ZZT-9");

struct ZoneChange {
  const char* name;
  // How Tokyo's zone takes the place of Dubai's, put as "zone".
  bool (*change)(const OwnZoneFile& zones);
  friend void PrintTo(const ZoneChange& test, std::ostream* out) { *out << test.name; }
};

class MachineZoneChange : public ::testing::TestWithParam<ZoneChange> {};

// As timedatectl set-timezone does it mid-run, or a copy made in place
// (`cp -p` onto a regular-file /etc/localtime): the lines follow the zone
// the machine is in now, and so does the line checker.
TEST_P(MachineZoneChange, IsTheZoneOfTheLinesAfter) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a zone file over /etc/localtime needs root";
  struct stat found {};
  if (stat(ZoneFile, &found) != 0) GTEST_SKIP() << "this machine has no /etc/localtime to mount a zone file over";
  const UnsetTimeZone unset;
  const OwnZoneFile zones;
  if (!zones.Unusable().empty()) GTEST_SKIP() << zones.Unusable();
  ASSERT_EQ(DubaiZone.size(), TokyoZone.size());
  ASSERT_TRUE(zones.Put("zone", DubaiZone));
  tzset();

  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.timeout = 15s;
  std::optional<timespec> swapped;
  std::string swapFault;
  bool sureOfTheNewZone = false;
  options.onLine = [&](int, const vcalc::ReceivedLine& line) {
    if (swapped) {
      // Every wait for a second after the swap began after it.
      sureOfTheNewZone = line.firstByte.tv_sec >= swapped->tv_sec + 2;
      return;
    }
    if (!GetParam().change(zones)) swapFault = std::strerror(errno);
    swapped = vcalc::Now();
  };
  options.stopWanted = [&] { return sureOfTheNewZone || !swapFault.empty(); };
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_EQ(swapFault, "");
  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(sureOfTheNewZone) << Describe(result);
  const auto& lines = result.Port(1).received.Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const time_t second = lines[i].firstByte.tv_sec;
    if (i == 0) {
      EXPECT_EQ(lines[i].Text(), TextAtOffset(second, Dubai));
    } else if (second >= swapped->tv_sec + 2) {
      EXPECT_EQ(lines[i].Text(), TextAtOffset(second, Tokyo));
    } else {
      // The swap came within this second's wait: either zone is right.
      EXPECT_TRUE(lines[i].Text() == TextAtOffset(second, Dubai) || lines[i].Text() == TextAtOffset(second, Tokyo))
          << lines[i].Text();
    }
  }
  const timespec now = vcalc::Now();
  EXPECT_EQ(vcalc::ExpectedTimeTextAt(now), TextAtOffset(now.tv_sec, Tokyo)) << "the checker kept the old zone";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MachineZoneChange,
    ::testing::Values(ZoneChange{"Replaced", [](const OwnZoneFile& zones) { return zones.Put("tokyo", TokyoZone); }},
                      ZoneChange{"RewrittenInPlace",
                                 [](const OwnZoneFile& zones) { return zones.Rewrite("zone", TokyoZone); }}),
    CaseName<ZoneChange>);

// A file system that never answers, mounted over /etc/localtime: every look
// at the zone's file waits, as on a network file system that stopped
// answering, until the descriptor goes and each look fails at once.
class StalledZoneFile {
 public:
  StalledZoneFile() : fuse_(::open("/dev/fuse", O_RDWR | O_CLOEXEC)) {}
  ~StalledZoneFile() { End(); }
  StalledZoneFile(const StalledZoneFile&) = delete;
  StalledZoneFile& operator=(const StalledZoneFile&) = delete;

  bool Usable() const {
    std::stringstream kinds;
    kinds << std::ifstream("/proc/filesystems").rdbuf();
    return fuse_.Valid() && kinds.str().find("\tfuse\n") != std::string::npos;
  }
  bool Begin() const {
    const std::string options = "fd=" + std::to_string(fuse_.Get()) + ",rootmode=100000,user_id=0,group_id=0";
    return mount("zorvek-stalled", ZoneFile, "fuse", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  void End() {
    fuse_.Reset();
    (void)umount2(ZoneFile, MNT_DETACH);
  }

 private:
  linux_platform::OwnedDescriptor fuse_;
};

// Lines go on in the zone loaded before, and a stop request ends the run at
// once, everything given back, however long the zone's file keeps still.
TEST(MachineZone, AZoneFileThatStallsNeverHoldsTheRun) {
#ifdef ZORVEK_SANITIZED_BINARY
  GTEST_SKIP() << "the leak check at exit stops every thread first, and waits for ever on the one held in the file";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system over /etc/localtime needs root";
  const UnsetTimeZone unset;
  const OwnZoneFile zones;
  if (!zones.Unusable().empty()) GTEST_SKIP() << zones.Unusable();
  StalledZoneFile stalled;
  if (!stalled.Usable()) GTEST_SKIP() << "no FUSE to make a file system that never answers";
  ASSERT_TRUE(zones.Put("zone", DubaiZone));

  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  std::string stallFault;
  bool begun = false;
  options.onLine = [&](int, const vcalc::ReceivedLine&) {
    if (std::exchange(begun, true)) return;
    if (!stalled.Begin()) stallFault = std::strerror(errno);
  };
  options.stopWanted = [&] { return !stallFault.empty(); };
  options.signals = {{SIGTERM, KeyMoment::AfterLines, 4}};
  const RunResult result = RunEarlyInSecond(calculator, options);
  stalled.End();

  ASSERT_EQ(stallFault, "");
  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_EQ(result.signalsSent.size(), 1u) << Describe(result);
  EXPECT_TRUE(result.signalsSent[0].childRunning);
  EXPECT_TRUE(vcalc::Later(vcalc::After(result.signalsSent[0].at, 500ms), result.exited)) << "a late end";
  ExpectLeftAsFound(result);
  EXPECT_TRUE(fs::is_empty(vcalc::TestLockDirectory())) << "a lock file was left";
}

}  // namespace
}  // namespace zorvek::e2e
