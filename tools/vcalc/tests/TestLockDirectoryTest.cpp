#include "TestLockDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChildEnvironment.h"

namespace zorvek::vcalc {
namespace {

// A child's lock files never land in the machine's directory, nor in one
// that the harness's own setting named.
TEST(TestLockDirectory, IsWhereEveryChildPutsItsLockFiles) {
  ASSERT_EQ(setenv("ZORVEK_LOCK_DIR", "/run/lock", 0), 0);
  const std::string& directory = TestLockDirectory();
  const std::vector<std::string> environment = ChildEnvironment({});
  std::vector<std::string> named;
  std::copy_if(environment.begin(), environment.end(), std::back_inserter(named),
               [](const std::string& entry) { return entry.starts_with("ZORVEK_LOCK_DIR="); });
  EXPECT_EQ(named, std::vector<std::string>{"ZORVEK_LOCK_DIR=" + directory});
  struct stat made {};
  ASSERT_EQ(stat(directory.c_str(), &made), 0);
  EXPECT_TRUE(S_ISDIR(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, 01777u);
}

}  // namespace
}  // namespace zorvek::vcalc
