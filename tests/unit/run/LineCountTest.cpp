#include "run/RunProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace zorvek {
namespace {

// -1 is no limit, whatever is sent; a count is reached at its last line
// and not before.
TEST(LineCount, TheSettingsCountIsTheOneLimit) {
  const struct {
    std::int32_t iterationCount;
    std::optional<std::int32_t> limit;
    std::int64_t sentBeforeReached;  // -1: never reached
  } cases[] = {{-1, std::nullopt, -1}, {1, 1, 1}, {3, 3, 3}, {2147483647, 2147483647, 2147483647}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iterationCount);
    LineCount lines = LineCountFor({"1", "9600", c.iterationCount});
    EXPECT_EQ(lines.limit, c.limit);
    const std::int64_t last = c.sentBeforeReached < 0 ? 4294967296LL : c.sentBeforeReached;
    lines.sent = last - 1;
    EXPECT_FALSE(lines.Reached());
    lines.sent = last;
    EXPECT_EQ(lines.Reached(), c.sentBeforeReached >= 0);
  }
}

}  // namespace
}  // namespace zorvek
