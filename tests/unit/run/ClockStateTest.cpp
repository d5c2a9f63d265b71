/*
 * Runs WarnIfClockUnsynchronized on a scripted clock state and reads its warning from the
 * platform's diagnostics, with the kernel's error bound given in seconds or milliseconds as its
 * size requires.
 */
#include "run/ClockState.h"

#include <gtest/gtest.h>

#include <string>

#include "ScriptedPlatform.h"

namespace zorvek {
namespace {

using namespace std::chrono_literals;

TEST(WarnIfClockUnsynchronized, GivesTheKernelsBoundWhenItHasOne) {
  const struct {
    ClockSync sync;
    const char* expectedPart;  // empty: no warning at all
  } cases[] = {
      {{false, 0us, 16'000'000us}, "not synchronized (the kernel bounds its error at 16 s), and the calculator"},
      {{false, 0us, 1'500us}, "not synchronized (the kernel bounds its error at 1.5 ms), and the calculator"},
      // The kernel could not be asked: no bound is made up.
      {{false, 0us, 0us}, "not synchronized, and the calculator"},
      {{true, 400us, 16'000us}, ""},
  };
  for (const auto& c : cases) {
    test_support::ScriptedPlatform platform;
    platform.clockSync = c.sync;
    WarnIfClockUnsynchronized(platform);
    const std::string expected = c.expectedPart;
    // Searching for an empty part would succeed in any text, so the synchronized clock's case
    // needs an exact comparison to catch a stray warning.
    if (expected.empty()) {
      EXPECT_EQ(platform.diagnostics, "");
    } else {
      EXPECT_NE(platform.diagnostics.find(expected), std::string::npos) << platform.diagnostics;
    }
  }
}

}  // namespace
}  // namespace zorvek
