/*
 * Tests the LCK.. files that tell other programs a serial port is in use: how a process number is
 * read and written, which names a port gets, and how the files are taken and released together. A
 * forked child, either kept alive or already reaped, gives the number of a live or a gone holder.
 * Each fixture test has a temporary directory of its own, and where permissions must refuse, the
 * taking runs in another child, since a process that gives up root cannot take it back.
 */
#include "platform/linux/PortLockFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace zorvek::linux_platform {
namespace {

namespace fs = std::filesystem;

// The number may have blanks before it and must end at white space or the end, so a program and
// user name may follow but 1234x is refused. Four raw bytes are read as an int in the machine's
// byte order. The text 1234 is four bytes long too, so size alone does not mark a binary file.
TEST(LockFilePid, ReadsThePidAsToolsWriteIt) {
  const int binary = 4321;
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

// The number is padded to ten columns: 1234 gets six spaces and 4194304 gets three, so with the
// line feed both files are eleven bytes long.
TEST(LockFileContents, IsTenCharactersRightAlignedAndALineFeed) {
  EXPECT_EQ(LockFileContents(1234), "      1234\n");
  EXPECT_EQ(LockFileContents(4194304), "   4194304\n");
}

// The name is the last part of each path, so a port opened through a by-id link gets two files,
// and a program that knows it by either name finds one. For /dev/pts/7 that leaves just 7.
TEST(LockFileNames, TheGivenNameAndTheDevicesOwnEachOnce) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(LockFileNames("/dev/serial/by-id/usb-FTDI-if00-port0", "/dev/ttyUSB0"),
            (Names{"usb-FTDI-if00-port0", "ttyUSB0"}));
  EXPECT_EQ(LockFileNames("/dev/ttyUSB0", "/dev/ttyUSB0"), Names{"ttyUSB0"});
  EXPECT_EQ(LockFileNames("ttyACM1", "/dev/ttyACM1"), Names{"ttyACM1"});
  EXPECT_EQ(LockFileNames("/dev/pts/7", "/dev/pts/7"), Names{"7"});
}

// A child that lives until the test lets it go, or one already gone.
class OtherProcess {
 public:
  explicit OtherProcess(bool alive) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    pid_ = fork();
    // The child closes its copy of the write end first: while it held one, its read would never
    // see the end of the pipe, and closing the parent's end would not let it go.
    if (pid_ == 0) {
      ::close(ends[1]);
      char byte = 0;
      if (alive) (void)!::read(ends[0], &byte, 1);
      // Leaves without running the test program's exit handlers or flushing the output buffers
      // copied by fork.
      _exit(0);
    }
    ::close(ends[0]);
    release_ = ends[1];
    // Until it is waited for, an ended child is a zombie whose number still counts as a process,
    // so it is reaped before the constructor returns.
    if (!alive) Reap();
  }
  ~OtherProcess() { Reap(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  // The pipe is closed before the wait, or a live child would block in its read and the wait would
  // never end. The flags let the destructor call this again after the constructor has.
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

// An empty directory stands for the machine's lock directory, and a port has two names, so tests
// can see whether both files come and go together.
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
  // Tests compare the whole directory with this, so a stray file fails them as a missing one does.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
  const std::vector<std::string> names_{"com1", "7"};
};

TEST_F(HeldLockFilesTest, AFreePortGetsAFileOfOursUnderEachNameWhileHeld) {
  // This umask would cut a new file's 0644 to 0600, so the mode check below fails if the taking
  // lets it apply. The old one is back before an assertion can leave the test.
  const mode_t umaskFound = umask(077);
  HeldLockFiles held;
  const std::string refusal = held.Take(dir_.string(), names_);
  umask(umaskFound);
  ASSERT_EQ(refusal, "");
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
    HeldLockFiles held;
    // When the holder's file is under 7, com1 is free, so a file already made for com1 has to be
    // taken back on refusal.
    const std::string refusal = held.Take(dir_.string(), names_);
    // With rfind, a start position of 0 matches only at the beginning, so this checks the prefix
    // and leaves the text in the brackets open.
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
  // The same dead number in four forms: padded, bare, followed by program and user, and binary.
  // Each must be recognised as stale, and the replacement is in our own form.
  for (const std::string& contents :
       {LockFileContents(gone.Pid()), std::to_string(gone.Pid()) + "\n",
        std::to_string(gone.Pid()) + " minicom alice\n",
        std::string(reinterpret_cast<const char*>(&binary), sizeof binary)}) {
    SCOPED_TRACE(contents);
    Put("7", contents);
    HeldLockFiles held;
    EXPECT_EQ(held.Take(dir_.string(), names_), "");
    EXPECT_EQ(Contents("7"), LockFileContents(getpid()));
    held.Release();
    EXPECT_TRUE(Listing().empty());
  }
}

// Maybe another tool's file half written: it is left for its owner.
TEST_F(HeldLockFilesTest, AFileThatNamesNoProcessKeepsThePortAndIsLeftAlone) {
  for (const std::string contents : {"", "\n", "busy\n", "         0\n"}) {
    SCOPED_TRACE(contents);
    Put("com1", contents);
    HeldLockFiles held;
    const std::string refusal = held.Take(dir_.string(), names_);
    EXPECT_EQ(refusal, "is locked by " + PathOf("com1") +
                           ", which names no process; remove it if no program uses the port");
    EXPECT_EQ(Contents("com1"), contents);
    EXPECT_EQ(Listing(), std::set<std::string>{"LCK..com1"});
  }
  // Nor is a link followed to what it names.
  fs::remove(PathOf("com1"));
  // The target holds the number of a live process, this one. Had the link been followed, the
  // refusal could not say that the file names no process.
  const fs::path target = dir_ / "target";
  std::ofstream(target) << LockFileContents(getpid());
  fs::create_symlink(target, PathOf("com1"));
  HeldLockFiles held;
  EXPECT_NE(held.Take(dir_.string(), names_).find("which names no process"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(PathOf("com1")));
}

// Runs `take` as an ordinary user: nobody when this is root, else this
// user with the directory made read-only. True when it returned true.
bool AsAnOrdinaryUser(const fs::path& dir, bool readOnly, const std::function<bool()>& take) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // Permission bits do not hold root back, so root must become another user for the directory to
    // refuse anything.
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      // The group is changed first, because after setuid the process may no longer change it.
      if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    } else if (readOnly && chmod(dir.c_str(), 0555) != 0) {
      _exit(2);
    }
    // The child ends here, so the fixture's TearDown runs in the parent alone. Status 1 means take
    // returned false and 2 that the set-up failed; the parent reports both as false.
    _exit(take() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  // The child's chmod outlives it, so the owner's write access is put back for TearDown to empty
  // the directory.
  chmod(dir.c_str(), 0700);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As in a service's read-only /run, or a lock directory only root may
// write: the port is taken all the same, with no file of ours.
TEST_F(HeldLockFilesTest, WhereTheDirectoryRefusesAFileThePortIsTakenWithout) {
  // mkdtemp makes the directory 0700, which nobody could not even search. With 0755 it can be
  // searched but not written, the case wanted here.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_TRUE(AsAnOrdinaryUser(dir_, true, [this] { return HeldLockFiles().Take(dir_.string(), names_).empty(); }));
  EXPECT_TRUE(Listing().empty());
}

// Another user's stale file in a sticky directory cannot be removed: it
// keeps nobody out, and stays.
TEST_F(HeldLockFilesTest, AStaleFileThatCannotBeRemovedIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  // The sticky bit lets any user create files but remove only their own, so nobody can add
  // LCK..com1 yet not delete root's LCK..7.
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const OtherProcess gone(false);
  Put("7", LockFileContents(gone.Pid()));
  EXPECT_TRUE(AsAnOrdinaryUser(dir_, false, [this] {
    HeldLockFiles held;
    // The file for com1 is looked for while held is alive. Its destructor then removes it, without
    // a call to Release, as the listing below shows.
    return held.Take(dir_.string(), names_).empty() && fs::exists(PathOf("com1"));
  }));
  EXPECT_EQ(Contents("7"), LockFileContents(gone.Pid()));
  EXPECT_EQ(Listing(), std::set<std::string>{"LCK..7"});
}

TEST(LockDirectory, IsTheOneTestsNameOrElseTheMachinesResolved) {
  // The trailing dot shows that the path is resolved and not just copied: /tmp/. becomes /tmp. A
  // directory that does not exist gives an empty string.
  ASSERT_EQ(setenv("ZORVEK_LOCK_DIR", "/tmp/.", 1), 0);
  EXPECT_EQ(LockDirectory(), "/tmp");
  ASSERT_EQ(setenv("ZORVEK_LOCK_DIR", "/nonexistent/locks", 1), 0);
  EXPECT_EQ(LockDirectory(), "");
  unsetenv("ZORVEK_LOCK_DIR");
  std::error_code error;
  // /var/lock is often a link, so the expected value is resolved too; where that fails, the empty
  // string is expected.
  const fs::path machines = fs::canonical("/var/lock", error);
  EXPECT_EQ(LockDirectory(), error ? std::string() : machines.string());
}

}  // namespace
}  // namespace zorvek::linux_platform
