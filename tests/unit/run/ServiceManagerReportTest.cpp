#include "run/ServiceManagerReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "RunWords.h"
#include "ScriptedPlatform.h"
#include "base/VisibleText.h"
#include "run/ProgressText.h"

namespace zorvek {
namespace {

using test_support::ClockAt;
using test_support::ScriptedPlatform;
using Notices = std::vector<std::string>;

// A run under a manager that asked for notices, and for the watchdog's
// keep-alive when `watchdog`.
ScriptedPlatform UnderManager(bool watchdog) {
  ScriptedPlatform platform;
  platform.serviceManager = {true, watchdog};
  return platform;
}

std::size_t Position(const ScriptedPlatform& platform, const std::string& event) {
  return static_cast<std::size_t>(std::find(platform.log.begin(), platform.log.end(), event) -
                                  platform.log.begin());
}

int RunUnder(ScriptedPlatform& platform, std::vector<std::string_view> words) { return test_support::RunWords(platform, words); }

TEST(ServiceManagerReport, ReadyOnceThePortIsOpenThenAStatusAndAKeepAliveAfterEachLine) {
  ScriptedPlatform platform = UnderManager(true);
  platform.readings = {ClockAt(9, 5, 0, 50), ClockAt(9, 5, 1, 0), ClockAt(9, 5, 2, 0), ClockAt(9, 5, 3, 0)};
  EXPECT_EQ(RunUnder(platform, {"/N3"}), 0);
  EXPECT_EQ(platform.notices, (Notices{"READY=1",
                                       "STATUS=1 of 3 sent, last 9.05010, clock synced", "WATCHDOG=1",
                                       "STATUS=2 of 3 sent, last 9.05020, clock synced", "WATCHDOG=1",
                                       "STATUS=3 of 3 sent, last 9.05030, clock synced", "WATCHDOG=1"}));
  EXPECT_LT(Position(platform, "open"), Position(platform, "notice:READY=1"));
  EXPECT_LT(Position(platform, "notice:READY=1"), Position(platform, "write: 9.05010\r"));
  // Each status follows its line to the port.
  EXPECT_LT(Position(platform, "write: 9.05020\r"), Position(platform, "notice:STATUS=2 of 3 sent, last 9.05020, clock synced"));
}

TEST(ServiceManagerReport, StatusFollowsTheCountAndTheClockAsTheStatusLineDoes) {
  struct Case {
    const char* name;
    bool synchronized;
    const char* count;
    const char* expected;
  };
  const Case cases[] = {
      {"NoLimit", true, "/N-1", "STATUS=2 sent, last 12.0002, clock synced"},
      {"ClockNotSynchronized", false, "/N2", "STATUS=2 of 2 sent, last 12.0002, clock NOT synced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform = UnderManager(false);
    platform.clockSync.synchronized = c.synchronized;
    platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 2, 0), ClockAt(12, 0, 2, 50)};
    platform.keys = {KeyPoll::NoKey, KeyPoll::NoKey, KeyPoll::Key};
    EXPECT_EQ(RunUnder(platform, {c.count}), 0);
    ASSERT_EQ(platform.notices.size(), 3u) << "READY and two statuses, no keep-alive unasked";
    EXPECT_EQ(platform.notices.back(), c.expected);
  }
}

TEST(ServiceManagerReport, AStopRequestIsToldBeforeTheLinkIsClosed) {
  ScriptedPlatform platform = UnderManager(true);
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 50)};
  platform.stopFromCall = 2;  // the first is before the loop, the second after its line
  EXPECT_EQ(RunUnder(platform, {"/N-1"}), 0);
  EXPECT_EQ(platform.notices,
            (Notices{"READY=1", "STATUS=1 sent, last 12.0001, clock synced", "WATCHDOG=1", "STOPPING=1"}));
  EXPECT_LT(Position(platform, "notice:STOPPING=1"), Position(platform, "release"));
}

// A start that fails says why in the manager's status, in the words of
// standard error's explanation, and is never reported ready.
TEST(ServiceManagerReport, AFailedOpenSendsTheExplanationAndNoReady) {
  for (const int refusal : {55, 70, 68}) {
    ScriptedPlatform platform = UnderManager(true);
    platform.openRefusal = refusal;
    platform.openReason = "held by \x1b]0;x\a\nminicom";
    EXPECT_EQ(RunUnder(platform, {}), 1);
    ASSERT_TRUE(platform.diagnostics.starts_with("zorvek: ") && platform.diagnostics.ends_with("\n"))
        << platform.diagnostics;
    const std::string explanation = platform.diagnostics.substr(8, platform.diagnostics.size() - 9);
    EXPECT_EQ(platform.notices, (Notices{"STATUS=" + explanation}));
    EXPECT_EQ(platform.notices.front().find_first_of("\n\x1b\a"), std::string::npos) << platform.notices.front();
  }
}

TEST(ServiceManagerReport, AFailureAfterReadyIsExplainedToo) {
  ScriptedPlatform platform = UnderManager(false);
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 2, 0)};
  platform.writeAnswers = {{9, SerialWriteStatus::Progress}, {0, SerialWriteStatus::Gone}};
  EXPECT_EQ(RunUnder(platform, {"/N5"}), 1);
  ASSERT_EQ(platform.notices.size(), 3u);
  EXPECT_EQ(platform.notices[0], "READY=1");
  EXPECT_EQ(platform.notices[2], "STATUS=" + platform.diagnostics.substr(8, platform.diagnostics.size() - 9));
}

// The manager's status is the console's message line, escaped as it is
// there, and whole where the console wraps it.
TEST(ServiceManagerReport, ARejectedCommandLineSendsItsMessageAndNoReady) {
  const std::string longOption = "/" + std::string(90, 'Q');
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"/B2401"}, "Error: Invalid Baud"},
      {{"/C1", "/B1200", "/N1", "/N2", "/N3"}, "Error: too many arguments"},
      {{"/X\x1b[2J"}, "Error: Invalid option " + VisibleText("/X\x1b[2J")},
      {{longOption}, "Error: Invalid option " + longOption},
  };
  for (const auto& [words, message] : cases) {
    ScriptedPlatform platform = UnderManager(true);
    EXPECT_EQ(test_support::RunWords(platform, words), 2);
    EXPECT_EQ(platform.notices, (Notices{"STATUS=" + message}));
  }
}

TEST(ServiceManagerReport, NothingIsSentWhenNoManagerAsked) {
  ScriptedPlatform platform;
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 50)};
  platform.stopFromCall = 2;
  EXPECT_EQ(RunUnder(platform, {"/N-1"}), 0);
  ScriptedPlatform failing;
  failing.openRefusal = 55;
  EXPECT_EQ(RunUnder(failing, {}), 1);
  EXPECT_TRUE(platform.notices.empty());
  EXPECT_TRUE(failing.notices.empty());
}

TEST(ProgressText, CountsAndTimeTextsReadAsTheStatusLineShowsThem) {
  EXPECT_EQ(SentCountText(3, 10, true), "3 of 10 sent");
  EXPECT_EQ(SentCountText(3, 10, false), "3/10 sent");
  EXPECT_EQ(SentCountText(2147483648LL, -1, true), "2147483648 sent");
  EXPECT_EQ(ShownTimeText(" .000000"), ".000000");
  EXPECT_EQ(ShownTimeText("   "), "");
}

}  // namespace
}  // namespace zorvek
