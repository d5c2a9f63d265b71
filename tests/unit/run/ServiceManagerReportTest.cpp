/*
 * Runs whole command lines on a scripted platform and checks which notices reach the service
 * manager, and when. UnderManager makes a platform whose manager asks for notices; a test scripts
 * clock readings, wait events, keys or failures on it before RunUnder plays the run. What was sent
 * stands in platform.notices in order, while platform.log mixes the notices with opens, waits,
 * writes and the release, so Position can compare their places. The exit code tells a finished run
 * (0) from a failed one (1) and a rejected command line (2).
 */
#include "run/RunProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "RunWords.h"
#include "ScriptedPlatform.h"
#include "base/VisibleText.h"

namespace zorvek {
namespace {

using test_support::ClockAt;
using test_support::ScriptedPlatform;
using Notices = std::vector<std::string>;

// Half of this is two seconds, so at one line a second a keep-alive is due with every second line.
constexpr std::chrono::seconds WatchdogInterval{4};

// A run under a manager that asked for notices, and for the watchdog's
// keep-alive within WatchdogInterval when `watchdog`.
ScriptedPlatform UnderManager(bool watchdog) {
  ScriptedPlatform platform;
  // The interval is zero when no keep-alive is asked for, so the flag and the interval agree.
  platform.serviceManager = {true, watchdog, watchdog ? WatchdogInterval : std::chrono::seconds(0)};
  return platform;
}

// Gives the index of the first matching event. An event that is not in the log gets log.size(),
// past every real index, so a missing earlier event fails an EXPECT_LT.
std::size_t Position(const ScriptedPlatform& platform, const std::string& event) {
  return static_cast<std::size_t>(std::find(platform.log.begin(), platform.log.end(), event) -
                                  platform.log.begin());
}

// The words are views, so the text behind them has to outlive the call, as string literals do.
int RunUnder(ScriptedPlatform& platform, std::vector<std::string_view> words) { return test_support::RunWords(platform, words); }

// Each status goes at the mid-second moment after its line, the last one's
// as the run ends.
TEST(ServiceManagerReport, ReadyOnceThePortIsOpenThenEachLinesStatusAwayFromTheLines) {
  ScriptedPlatform platform = UnderManager(false);
  // The clock starts in the second before the first line, then has one reading at each line's
  // second and one after it. The third line has none after it, because /N3 ends the run there.
  platform.readings = {ClockAt(9, 5, 0, 50), ClockAt(9, 5, 1, 0), ClockAt(9, 5, 1, 10),
                       ClockAt(9, 5, 2, 0),  ClockAt(9, 5, 2, 10), ClockAt(9, 5, 3, 0)};
  EXPECT_EQ(RunUnder(platform, {"/N3"}), 0);
  // 9:05:01 goes out as " 9.05010", and the status drops the leading blank. The third status is
  // sent although the run is over, while a terminal's status line leaves the last one out.
  EXPECT_EQ(platform.notices, (Notices{"READY=1", "STATUS=1 of 3 sent, last 9.05010, clock synced",
                                       "STATUS=2 of 3 sent, last 9.05020, clock synced",
                                       "STATUS=3 of 3 sent, last 9.05030, clock synced"}));
  EXPECT_LT(Position(platform, "open"), Position(platform, "notice:READY=1"));
  EXPECT_LT(Position(platform, "notice:READY=1"), Position(platform, "write: 9.05010\r"));
  const std::size_t second = Position(platform, "notice:STATUS=2 of 3 sent, last 9.05020, clock synced");
  EXPECT_LT(Position(platform, "write: 9.05020\r"), second);
  // At the moment, not right after the line with the look at its settings.
  EXPECT_EQ(platform.log.at(second - 1), "wait-mid");
  EXPECT_LT(second, Position(platform, "write: 9.05030\r"));
}

// The keep-alive goes at the first moment after a line and then once half
// the interval has passed, while lines go: seconds without a line (here
// taken by polls that find no key) send none, and the next line's
// moment sends one again.
TEST(ServiceManagerReport, TheKeepAliveGoesEveryHalfIntervalWhileLinesGo) {
  ScriptedPlatform platform = UnderManager(true);
  // One starting reading and two for each of the seven lines; the polls that find no key get none
  // of their own.
  platform.readings = {ClockAt(9, 5, 0, 50)};
  for (int s = 1; s <= 7; ++s) {
    platform.readings.push_back(ClockAt(9, 5, s, 0));
    platform.readings.push_back(ClockAt(9, 5, s, 10));
  }
  // Six lines, then six seconds without one.
  for (int s = 0; s < 6; ++s) platform.events.insert(platform.events.end(), {RunEvent::NextSecond, RunEvent::MidSecond});
  for (int s = 0; s < 6; ++s) platform.events.push_back(RunEvent::Input);
  // The seven Input events meet these seven answers: six find no key, and the last finds one,
  // which ends a run that /N-1 leaves without a limit.
  platform.keys = std::deque<KeyPoll>(6, KeyPoll::NoKey);
  platform.keys.push_back(KeyPoll::Key);
  // Moves the steady clock on by a second for each poll, so the quiet stretch lasts longer than
  // the whole interval. The lambda is stored in the platform it refers to, so the platform must
  // stay where it is.
  platform.duringPoll = [&platform] { platform.steadyTime += std::chrono::seconds(1); };
  platform.events.insert(platform.events.end(), {RunEvent::NextSecond, RunEvent::MidSecond, RunEvent::Input});
  EXPECT_EQ(RunUnder(platform, {"/N-1"}), 0);
  std::vector<std::size_t> keepAlives;  // after which line's status
  std::size_t statuses = 0;
  for (const std::string& notice : platform.notices) {
    // Counting the status first matters, as a line's status goes out before its keep-alive: the
    // first WATCHDOG=1 is then recorded as 1, not 0.
    if (notice.starts_with("STATUS=")) ++statuses;
    if (notice == "WATCHDOG=1") keepAlives.push_back(statuses);
  }
  EXPECT_EQ(statuses, 7u) << "one status a line, none for the quiet seconds";
  EXPECT_EQ(keepAlives, (std::vector<std::size_t>{1, 3, 5, 7}));
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "wait-mid"), 7) << "asked only after a line";
}

TEST(ServiceManagerReport, StatusFollowsTheCountAndTheClockAsTheStatusLineDoes) {
  struct Case {
    const char* name;
    bool synchronized;
    const char* count;
    const char* expected;
  };
  // Without a limit the count stands alone, "2 sent"; with /N2 it is "2 of 2 sent". The clock's
  // state follows clockSync.synchronized.
  const Case cases[] = {
      {"NoLimit", true, "/N-1", "STATUS=2 sent, last 12.0002, clock synced"},
      {"ClockNotSynchronized", false, "/N2", "STATUS=2 of 2 sent, last 12.0002, clock NOT synced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform = UnderManager(false);
    platform.clockSync.synchronized = c.synchronized;
    platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 10),
                         ClockAt(12, 0, 2, 0),  ClockAt(12, 0, 2, 50)};
    // The same script serves both cases: /N-1 needs the key to end, while /N2 has reached its
    // count with the second line.
    platform.events = {RunEvent::NextSecond, RunEvent::MidSecond, RunEvent::NextSecond, RunEvent::Input};
    platform.keys = {KeyPoll::Key};
    EXPECT_EQ(RunUnder(platform, {c.count}), 0);
    // Has to be an ASSERT, because back() on an empty vector is undefined. It also leaves the
    // test, so later cases do not run after it fails.
    ASSERT_EQ(platform.notices.size(), 3u) << "READY and two statuses, no keep-alive unasked";
    EXPECT_EQ(platform.notices.back(), c.expected);
  }
}

TEST(ServiceManagerReport, AStopRequestIsToldBeforeTheLinkIsClosed) {
  ScriptedPlatform platform = UnderManager(true);
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 50)};
  // The stop arrives where the mid-second moment would have been, so the first line's status is
  // still waiting when the run is told to end.
  platform.events = {RunEvent::NextSecond, RunEvent::StopRequest};
  EXPECT_EQ(RunUnder(platform, {"/N-1"}), 0);
  // The waiting status and its keep-alive go out first, then STOPPING=1 with one more keep-alive.
  // The run still ends with 0, as a stop request is no failure.
  EXPECT_EQ(platform.notices,
            (Notices{"READY=1", "STATUS=1 sent, last 12.0001, clock synced", "WATCHDOG=1", "STOPPING=1", "WATCHDOG=1"}));
  EXPECT_LT(Position(platform, "notice:STOPPING=1"), Position(platform, "release"));
}

// A start that fails says why in the manager's status, in the words of
// standard error's explanation, and is never reported ready.
TEST(ServiceManagerReport, AFailedOpenSendsTheExplanationAndNoReady) {
  for (const int refusal : {55, 70, 68}) {
    ScriptedPlatform platform = UnderManager(true);
    platform.openRefusal = refusal;
    // The reason carries an escape sequence, a bell and a newline. In a notice a newline separates
    // one assignment from the next, so a raw one would split the status.
    platform.openReason = "held by \x1b]0;x\a\nminicom";
    EXPECT_EQ(RunUnder(platform, {}), 1);
    // Checked with ASSERT because the cut below relies on both ends: substr(8) throws on a text
    // shorter than the prefix.
    ASSERT_TRUE(platform.diagnostics.starts_with("zorvek: ") && platform.diagnostics.ends_with("\n"))
        << platform.diagnostics;
    // Takes off the eight characters of "zorvek: " and the final newline: for "zorvek: abc\n",
    // twelve characters long, it is substr(8, 3), "abc".
    const std::string explanation = platform.diagnostics.substr(8, platform.diagnostics.size() - 9);
    // The explanation is the sole notice: no keep-alive goes out either, although this manager
    // asked for them.
    EXPECT_EQ(platform.notices, (Notices{"STATUS=" + explanation}));
    EXPECT_EQ(platform.notices.front().find_first_of("\n\x1b\a"), std::string::npos) << platform.notices.front();
  }
}

TEST(ServiceManagerReport, AFailureAfterReadyIsExplainedToo) {
  ScriptedPlatform platform = UnderManager(false);
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 10), ClockAt(12, 0, 2, 0)};
  // Nine bytes are the whole first line, eight of text and the carriage return; the second line
  // then finds the device gone.
  platform.writeAnswers = {{9, SerialWriteStatus::Progress}, {0, SerialWriteStatus::Gone}};
  EXPECT_EQ(RunUnder(platform, {"/N5"}), 1);
  ASSERT_EQ(platform.notices.size(), 3u);
  EXPECT_EQ(platform.notices[0], "READY=1");
  EXPECT_EQ(platform.notices[2], "STATUS=" + platform.diagnostics.substr(8, platform.diagnostics.size() - 9));
}

// The manager's status is the console's message line, escaped as it is
// there, and whole where the console wraps it.
TEST(ServiceManagerReport, ARejectedCommandLineSendsItsMessageAndNoReady) {
  // At 91 characters it is wider than an 80-column console row. It is a named string because the
  // case below holds only a view of it, which would dangle on a temporary.
  const std::string longOption = "/" + std::string(90, 'Q');
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"/B2401"}, "Error: Invalid Baud"},
      {{"/C1", "/B1200", "/N1", "/N2", "/N3"}, "Error: too many arguments"},
      {{"/X\x1b[2J"}, "Error: Invalid option " + VisibleText("/X\x1b[2J")},
      {{longOption}, "Error: Invalid option " + longOption},
  };
  for (const auto& [words, message] : cases) {
    ScriptedPlatform platform = UnderManager(true);
    // A command line that is refused ends with 2, while a run that starts and fails ends with 1.
    EXPECT_EQ(test_support::RunWords(platform, words), 2);
    EXPECT_EQ(platform.notices, (Notices{"STATUS=" + message}));
  }
}

TEST(ServiceManagerReport, NothingIsSentWhenNoManagerAsked) {
  // A platform left at its defaults has no manager asking. Both a run that works and one whose
  // open fails are tried, since each would send notices under a manager.
  ScriptedPlatform platform;
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 50)};
  platform.events = {RunEvent::NextSecond, RunEvent::StopRequest};
  EXPECT_EQ(RunUnder(platform, {"/N-1"}), 0);
  ScriptedPlatform failing;
  failing.openRefusal = 55;
  EXPECT_EQ(RunUnder(failing, {}), 1);
  EXPECT_TRUE(platform.notices.empty());
  EXPECT_TRUE(failing.notices.empty());
}

}  // namespace
}  // namespace zorvek
