#include "platform/linux/port/LockFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "RaisedNumber.h"
#include "platform/linux/Files.h"

namespace zorvek::linux_platform {
namespace {

namespace fs = std::filesystem;

using test_support::RaisedError;

TEST(LockFilePid, ReadsThePidAsToolsWriteIt) {
  const int binary = 4321;
  const int textLike = 2609;
  const struct {
    std::string contents;
    std::optional<pid_t> pid;
  } cases[] = {
      {"      1234\n", 1234},
      {"1234\n", 1234},
      {"1234", 1234},
      {"\t 1234 \n", 1234},
      {"      1234 minicom alice\n", 1234},
      {std::string(reinterpret_cast<const char*>(&binary), sizeof binary), 4321},
      // The binary 2609 is "1\n\0\0" on a little-endian machine: by its
      // shape it is binary, not the text of process 1.
      {std::string(reinterpret_cast<const char*>(&textLike), sizeof textLike), 2609},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"         0\n", std::nullopt},
      {"        -7\n", std::nullopt},
      {"1234x\n", std::nullopt},
      {"pid 1234\n", std::nullopt},
      {"99999999999999999999\n", std::nullopt},
      {std::string("\0\0\0\0", 4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LockFilePid(c.contents), c.pid) << '"' << c.contents << '"';
}

TEST(LockFileContents, IsTenCharactersRightAlignedAndALineFeed) {
  EXPECT_EQ(LockFileContents(1234), "      1234\n");
  EXPECT_EQ(LockFileContents(4194304), "   4194304\n");
}

TEST(LockFileNames, TheGivenNameAndTheDevicesOwnEachOnce) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(LockFileNames("/dev/serial/by-id/usb-FTDI-if00-port0", "/dev/ttyUSB0"),
            (Names{"usb-FTDI-if00-port0", "ttyUSB0"}));
  EXPECT_EQ(LockFileNames("/dev/ttyUSB0", "/dev/ttyUSB0"), Names{"ttyUSB0"});
  EXPECT_EQ(LockFileNames("ttyACM1", "/dev/ttyACM1"), Names{"ttyACM1"});
  EXPECT_EQ(LockFileNames("/dev/pts/7", "/dev/pts/7"), Names{"7"});
  // A descriptor's number is no device's name: only the device names it.
  for (const char* descriptor : {"/dev/fd/0", "/proc/self/fd/0", "/dev/stdin"}) {
    EXPECT_EQ(LockFileNames(descriptor, "/dev/ttyACM1"), Names{"ttyACM1"}) << descriptor;
  }
}

// A child that lives until the test lets it go, or one already gone.
class OtherProcess {
 public:
  explicit OtherProcess(bool alive) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ends[1]);
      char byte = 0;
      if (alive) (void)!::read(ends[0], &byte, 1);
      _exit(0);
    }
    ::close(ends[0]);
    release_ = ends[1];
    if (!alive) Reap();
  }
  ~OtherProcess() { Reap(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  void Reap() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (!reaped_) waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  pid_t pid_ = -1;
  int release_ = -1;
  bool reaped_ = false;
};

// Killed, and not yet reaped by its parent: a zombie.
class UnreapedChild {
 public:
  UnreapedChild() : pid_(fork()) {
    if (pid_ == 0) _exit(0);
    siginfo_t info{};
    (void)waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  ~UnreapedChild() { waitpid(pid_, nullptr, 0); }
  UnreapedChild(const UnreapedChild&) = delete;
  UnreapedChild& operator=(const UnreapedChild&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_;
};

class HeldLockFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvek-lockfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / ("LCK.." + name)).string(); }
  void Put(const std::string& name, const std::string& contents) const {
    std::ofstream(PathOf(name), std::ios::binary) << contents;
  }
  std::string Contents(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
  const std::vector<std::string> names_{"com1", "7"};
};

TEST_F(HeldLockFilesTest, AFreePortGetsAFileOfOursUnderEachNameWhileHeld) {
  const mode_t umaskFound = umask(077);
  HeldLockFiles held;
  const int refused = RaisedError([&] { held.Take(dir_.string(), names_); }).first;
  umask(umaskFound);
  ASSERT_EQ(refused, 0);
  // Nothing else is left behind, a temporary file included.
  EXPECT_EQ(Listing(), (std::set<std::string>{"LCK..com1", "LCK..7"}));
  for (const std::string& name : names_) {
    EXPECT_EQ(Contents(name), LockFileContents(getpid()));
    struct stat file {};
    ASSERT_EQ(stat(PathOf(name).c_str(), &file), 0);
    // Others read the number, whatever the umask.
    EXPECT_EQ(file.st_mode & 0777, 0644u);
  }
  held.Release();
  EXPECT_TRUE(Listing().empty());
}

TEST_F(HeldLockFilesTest, ALiveHolderUnderEitherNameKeepsThePortAndItsFile) {
  const OtherProcess holder(true);
  for (const std::string& name : names_) {
    SCOPED_TRACE(name);
    const std::string contents = LockFileContents(holder.Pid());
    Put(name, contents);
    const auto [number, refusal] = RaisedError([this] { HeldLockFiles().Take(dir_.string(), names_); });
    EXPECT_EQ(number, 55);
    EXPECT_EQ(refusal.rfind("is in use: process " + std::to_string(holder.Pid()) + " (", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" holds its lock file " + PathOf(name) + ";"), std::string::npos) << refusal;
    // Nothing of ours stays, under the other name either.
    EXPECT_EQ(Listing(), std::set<std::string>{"LCK.." + name});
    EXPECT_EQ(Contents(name), contents);
    fs::remove(PathOf(name));
  }
}

TEST_F(HeldLockFilesTest, AFileWhoseProcessIsGoneIsReplacedByOurs) {
  const OtherProcess gone(false);
  const int binary = gone.Pid();
  for (const std::string& contents :
       {LockFileContents(gone.Pid()), std::to_string(gone.Pid()) + "\n",
        std::to_string(gone.Pid()) + " minicom alice\n",
        std::string(reinterpret_cast<const char*>(&binary), sizeof binary)}) {
    SCOPED_TRACE(contents);
    Put("7", contents);
    HeldLockFiles held;
    held.Take(dir_.string(), names_);
    EXPECT_EQ(Contents("7"), LockFileContents(getpid()));
    held.Release();
    EXPECT_TRUE(Listing().empty());
  }
}

TEST_F(HeldLockFilesTest, AHolderThatWasKilledAndAwaitsReapingHoldsNothing) {
  const UnreapedChild zombie;
  Put("7", LockFileContents(zombie.Pid()));
  HeldLockFiles held;
  held.Take(dir_.string(), names_);
  EXPECT_EQ(Contents("7"), LockFileContents(getpid()));
}

// The file judged stale, and another put in its place by a quicker taker.
TEST_F(HeldLockFilesTest, OnlyTheFileJudgedStaleIsRemoved) {
  Put("7", "stale\n");
  const OwnedDescriptor judged(::open(PathOf("7").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(judged.Valid());
  {
    // Another taker on it just now holds its flock.
    const OwnedDescriptor other(::open(PathOf("7").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(other.Get(), LOCK_EX), 0);
    EXPECT_EQ(RemoveIfStillTheFile(PathOf("7"), judged.Get()), StaleRemoval::Busy);
    EXPECT_EQ(Contents("7"), "stale\n");
  }
  const fs::path live = dir_ / "live";
  std::ofstream(live) << LockFileContents(getpid());
  fs::rename(live, PathOf("7"));
  EXPECT_EQ(RemoveIfStillTheFile(PathOf("7"), judged.Get()), StaleRemoval::Gone);
  EXPECT_EQ(Contents("7"), LockFileContents(getpid()));
  const OwnedDescriptor standing(::open(PathOf("7").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(RemoveIfStillTheFile(PathOf("7"), standing.Get()), StaleRemoval::Gone);
  EXPECT_TRUE(Listing().empty());
}

// Two takers meet one stale file, and the other holds its flock while it
// removes it: that one goes on to lock the port, so this one may not run
// without a file of its own.
TEST_F(HeldLockFilesTest, AStaleFileThatAnotherTakerIsRemovingRefuses) {
  const OtherProcess gone(false);
  Put("7", LockFileContents(gone.Pid()));
  const OwnedDescriptor other(::open(PathOf("7").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(flock(other.Get(), LOCK_EX), 0);
  const auto [number, refusal] = RaisedError([this] { HeldLockFiles().Take(dir_.string(), names_); });
  EXPECT_EQ(number, 55);
  EXPECT_EQ(refusal, "is being taken by another program just now, which removes its stale lock file " + PathOf("7") +
                         "; try again");
  EXPECT_EQ(Listing(), std::set<std::string>{"LCK..7"});
  EXPECT_EQ(Contents("7"), LockFileContents(gone.Pid()));
}

// Removed by another while held (a careless cleaner), and taken by a
// third: the release leaves that one's file.
TEST_F(HeldLockFilesTest, AReleaseRemovesOnlyFilesThatAreStillOurs) {
  HeldLockFiles held;
  held.Take(dir_.string(), names_);
  const fs::path others = dir_ / "others";
  std::ofstream(others) << LockFileContents(1);
  fs::rename(others, PathOf("7"));
  held.Release();
  EXPECT_EQ(Listing(), std::set<std::string>{"LCK..7"});
  EXPECT_EQ(Contents("7"), LockFileContents(1));
}

// No file can have it, so nobody holds the port under it.
TEST_F(HeldLockFilesTest, ANameTooLongForAFileIsNoLock) {
  HeldLockFiles held;
  held.Take(dir_.string(), {std::string(251, 'x'), "7"});
  EXPECT_EQ(Listing(), std::set<std::string>{"LCK..7"});
}

TEST_F(HeldLockFilesTest, ASocketAsTheLockFileIsToldForWhatItIs) {
  const OwnedDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = PathOf("7");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(RaisedError([this] { HeldLockFiles().Take(dir_.string(), names_); }).second,
            "is locked by " + path +
                ", which is a socket, not a lock file (a regular file that names the port's holder); remove it if no "
                "program uses the port");
  EXPECT_EQ(Listing(), std::set<std::string>{"LCK..7"});
}

// A temporary file is a run's own for the moment between its making and
// its link: that of a run that is gone is removed, another's is left.
TEST_F(HeldLockFilesTest, TheTemporaryFileOfARunThatIsGoneIsRemoved) {
  const OtherProcess gone(false);
  const OtherProcess alive(true);
  const std::string goneByName = "LTMP." + std::to_string(gone.Pid());
  const std::string aliveByName = "LTMP." + std::to_string(alive.Pid());
  std::ofstream(dir_ / goneByName) << "";
  std::ofstream(dir_ / aliveByName) << "";
  // Another tool's random name, with the number written in it.
  std::ofstream(dir_ / "LTMP.Xq3zPa") << LockFileContents(gone.Pid());
  HeldLockFiles held;
  held.Take(dir_.string(), names_);
  EXPECT_EQ(Listing(), (std::set<std::string>{aliveByName, "LCK..com1", "LCK..7"}));
}

// A fatal signal while the temporary file is written (SIGXFSZ, raised by
// that very write past a file size limit of 0) leaves nothing behind.
TEST_F(HeldLockFilesTest, AFatalSignalBeforeTheLinkLeavesNoTemporaryFile) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct sigaction giveBack {};
    giveBack.sa_handler = [](int) {
      GiveBackEverythingHeld();
      _exit(3);
    };
    const rlimit none{0, RLIM_INFINITY};
    if (sigaction(SIGXFSZ, &giveBack, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(2);
    HeldLockFiles held;
    held.Take(dir_.string(), names_);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the write raised no signal: " << status;
  EXPECT_TRUE(Listing().empty());
}

// Maybe another tool's file half written: it is left for its owner.
TEST_F(HeldLockFilesTest, AFileThatNamesNoProcessKeepsThePortAndIsLeftAlone) {
  for (const std::string contents : {"", "\n", "busy\n", "         0\n"}) {
    SCOPED_TRACE(contents);
    Put("com1", contents);
    const auto [number, refusal] = RaisedError([this] { HeldLockFiles().Take(dir_.string(), names_); });
    EXPECT_EQ(number, 55);
    EXPECT_EQ(refusal, "is locked by " + PathOf("com1") +
                           ", which names no process; remove it if no program uses the port");
    EXPECT_EQ(Contents("com1"), contents);
    EXPECT_EQ(Listing(), std::set<std::string>{"LCK..com1"});
  }
  // Nor is a link followed to what it names.
  fs::remove(PathOf("com1"));
  const fs::path target = dir_ / "target";
  std::ofstream(target) << LockFileContents(getpid());
  fs::create_symlink(target, PathOf("com1"));
  EXPECT_NE(RaisedError([this] { HeldLockFiles().Take(dir_.string(), names_); }).second.find("which names no process"),
            std::string::npos);
  EXPECT_TRUE(fs::is_symlink(PathOf("com1")));
}

// Runs `take` as an ordinary user: nobody when this is root, else this
// user with the directory made read-only. True when it returned true.
bool AsAnOrdinaryUser(const fs::path& dir, bool readOnly, const std::function<bool()>& take) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    } else if (readOnly && chmod(dir.c_str(), 0555) != 0) {
      _exit(2);
    }
    _exit(take() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  chmod(dir.c_str(), 0700);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As in a service's read-only /run, or a lock directory only root may
// write: the port is taken all the same, with no file of ours.
TEST_F(HeldLockFilesTest, WhereTheDirectoryRefusesAFileThePortIsTakenWithout) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_TRUE(AsAnOrdinaryUser(dir_, true, [this] { return RaisedError([this] { HeldLockFiles().Take(dir_.string(), names_); }).first == 0; }));
  EXPECT_TRUE(Listing().empty());
}

// Another user's stale file in a sticky directory cannot be removed: it
// keeps nobody out, and stays.
TEST_F(HeldLockFilesTest, AStaleFileThatCannotBeRemovedIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const OtherProcess gone(false);
  Put("7", LockFileContents(gone.Pid()));
  EXPECT_TRUE(AsAnOrdinaryUser(dir_, false, [this] {
    HeldLockFiles held;
    return RaisedError([&] { held.Take(dir_.string(), names_); }).first == 0 && fs::exists(PathOf("com1"));
  }));
  EXPECT_EQ(Contents("7"), LockFileContents(gone.Pid()));
  EXPECT_EQ(Listing(), std::set<std::string>{"LCK..7"});
}

TEST(LockDirectory, IsTheOneTestsNameOrElseTheMachinesResolved) {
  ASSERT_EQ(setenv("ZORVEK_LOCK_DIR", "/tmp/.", 1), 0);
  EXPECT_EQ(LockDirectory(), "/tmp");
  ASSERT_EQ(setenv("ZORVEK_LOCK_DIR", "/nonexistent/locks", 1), 0);
  EXPECT_EQ(LockDirectory(), "");
  unsetenv("ZORVEK_LOCK_DIR");
  std::error_code error;
  const fs::path machines = fs::canonical("/var/lock", error);
  EXPECT_EQ(LockDirectory(), error ? std::string() : machines.string());
}

// No lock file can be read or made there, as in a missing directory.
TEST(LockDirectory, IsNoneWhereNoDirectoryMayBeSearched) {
  char pattern[] = "/tmp/zorvek-lockdir-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "file") << "";
  ASSERT_EQ(setenv("ZORVEK_LOCK_DIR", (dir / "file").c_str(), 1), 0);
  EXPECT_EQ(LockDirectory(), "");
  fs::create_directory(dir / "closed");
  ASSERT_EQ(chmod((dir / "closed").c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(setenv("ZORVEK_LOCK_DIR", (dir / "closed").c_str(), 1), 0);
  EXPECT_TRUE(AsAnOrdinaryUser(dir, false, [] { return LockDirectory().empty(); }));
  unsetenv("ZORVEK_LOCK_DIR");
  fs::remove_all(dir);
}

TEST(FlockHolderIn, ReadsTheHolderOfThatFileOnly) {
  const dev_t devpts = makedev(0, 0x1b);
  EXPECT_EQ(FlockHolderIn("1: FLOCK  ADVISORY  WRITE 24900 00:1b:3 0 EOF", devpts, 3), 24900);
  EXPECT_FALSE(FlockHolderIn("1: FLOCK  ADVISORY  WRITE 24900 00:1b:4 0 EOF", devpts, 3));
  EXPECT_FALSE(FlockHolderIn("1: FLOCK  ADVISORY  WRITE 24900 00:1c:3 0 EOF", devpts, 3));
  EXPECT_FALSE(FlockHolderIn("1: POSIX  ADVISORY  WRITE 24900 00:1b:3 0 EOF", devpts, 3));
  // A process waiting for the lock is not its holder.
  EXPECT_FALSE(FlockHolderIn("1: -> FLOCK  ADVISORY  WRITE 24901 00:1b:3 0 EOF", devpts, 3));
  EXPECT_EQ(FlockHolderIn("12: FLOCK  ADVISORY  WRITE 7 fd:01:1234567 0 EOF", makedev(0xfd, 1), 1234567), 7);
  EXPECT_FALSE(FlockHolderIn("", devpts, 3));
}

TEST(DescribeLockHolder, NamesThisProcessWhenItHoldsTheLock) {
  char path[] = "/tmp/zorvek-lock-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  struct stat file {};
  ASSERT_EQ(fstat(fd, &file), 0);
  EXPECT_EQ(DescribeLockHolder(file), "");
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const std::string described = DescribeLockHolder(file);
  ::close(fd);
  unlink(path);
  EXPECT_EQ(described.rfind("process " + std::to_string(getpid()) + " (", 0), 0u) << described;
}

}  // namespace
}  // namespace zorvek::linux_platform
