/*
 * Tests how the holder of a flock is found. A line in the form of /proc/locks gives a process
 * number only if lock kind, device and inode all match, and a real lock on a temporary file is
 * traced to this process.
 */
#include "platform/linux/port/LockFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zorvek::linux_platform {
namespace {

TEST(FlockHolderIn, ReadsTheHolderOfThatFileOnly) {
  // The device in such a line is hexadecimal and the inode decimal: 00:1b:3 is major 0, minor
  // 0x1b, inode 3.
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
  // Described before the close, which would drop the lock and leave no holder to find.
  const std::string described = DescribeLockHolder(file);
  ::close(fd);
  unlink(path);
  EXPECT_EQ(described.rfind("process " + std::to_string(getpid()) + " (", 0), 0u) << described;
}

}  // namespace
}  // namespace zorvek::linux_platform
