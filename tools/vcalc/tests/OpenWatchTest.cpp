#include "OpenWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Pty.h"
#include "RealTime.h"

namespace zorvek::vcalc {
namespace {

// An open that is over at once is counted all the same; a descriptor that
// only names the file (O_PATH), or the harness's own that was open before
// the watch, is no open of the device.
TEST(OpenWatch, CountsEveryOpenAndCloseHoweverQuick) {
  const Pty line;
  OpenWatch watch(line.SlavePath());
  const int named = ::open(line.SlavePath().c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(named, 0);
  ::close(named);
  line.Settings();
  watch.Take(Now());
  EXPECT_EQ(watch.Opens(), 0u);
  EXPECT_FALSE(watch.FirstOpen().has_value());

  for (int i = 0; i < 3; ++i) {
    const int opened = ::open(line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ::close(opened);
  }
  const timespec taken = Now();
  watch.Take(taken);
  EXPECT_EQ(watch.Opens(), 3u);
  EXPECT_EQ(watch.Closes(), 3u);
  ASSERT_TRUE(watch.FirstOpen().has_value());
  EXPECT_EQ(watch.FirstOpen()->tv_nsec, taken.tv_nsec);
}

}  // namespace
}  // namespace zorvek::vcalc
