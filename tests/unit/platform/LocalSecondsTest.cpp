#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/linux/LinuxPlatform.h"

namespace zorvek::linux_platform {
namespace {

// TZ as the test found it, put back at the end. POSIX rules need no zone
// files.
class ZoneRules {
 public:
  explicit ZoneRules(const char* rules) {
    if (const char* found = std::getenv("TZ")) found_ = found;
    Use(rules);
  }
  ~ZoneRules() {
    if (found_) {
      setenv("TZ", found_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void Use(const char* rules) {
    setenv("TZ", rules, 1);
    tzset();
  }

 private:
  std::optional<std::string> found_;
};

// The seconds converted under the zone before, this one and the one
// prepared, do not outlive it: a run takes a new zone on between lines.
TEST(LocalSeconds, AZoneTakenOnHoldsFromTheNextReading) {
  const ZoneRules utc("UTC0");
  LocalSeconds local;
  // Read twice in one second, so that both readings are of that second.
  for (int tries = 0; tries < 3; ++tries) {
    ZoneRules::Use("UTC0");
    local.Forget();
    local.PrepareNext();
    const ClockReading before = local.Read();
    ZoneRules::Use("JST-9");
    local.Forget();
    local.PrepareNext();
    const ClockReading after = local.Read();
    if (after.seconds != before.seconds) continue;
    EXPECT_EQ(after.hours, (before.hours + 9) % 24);
    EXPECT_EQ(after.minutes, before.minutes);
    return;
  }
  FAIL() << "no two readings fell in one second";
}

}  // namespace
}  // namespace zorvek::linux_platform
