#include "OpenWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Pty.h"
#include "RealTime.h"

namespace zorvek::vcalc {
namespace {

// An open that is over at once is seen all the same; a descriptor that
// only names the file (O_PATH), or the harness's own that was open before
// the watch, is no open of the device.
TEST(OpenWatch, SeesEveryOpenAndCloseHoweverQuick) {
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
  EXPECT_FALSE(watch.HeldOpen());
  ASSERT_TRUE(watch.FirstOpen().has_value());
  EXPECT_EQ(watch.FirstOpen()->tv_nsec, taken.tv_nsec);
}

// Two programs' opens, unread, arrive as one event, while their closes,
// read apart, arrive as two: closes counted against opens would call the
// file held, or free, wrongly. The last event says which it is.
TEST(OpenWatch, TellsWhetherTheFileIsHeldThroughFoldedOpens) {
  const Pty line;
  OpenWatch watch(line.SlavePath());
  const auto open = [&line] { return ::open(line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); };
  const int first = open();
  const int second = open();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  watch.Take(Now());
  EXPECT_GE(watch.Opens(), 1u);
  EXPECT_TRUE(watch.HeldOpen());
  ::close(second);
  watch.Take(Now());
  ::close(first);
  watch.Take(Now());
  EXPECT_FALSE(watch.HeldOpen());
}

}  // namespace
}  // namespace zorvek::vcalc
