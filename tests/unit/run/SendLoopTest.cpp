#include "run/SendLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>
#include <string>

#include "ScriptedPlatform.h"
#include "serial/SerialLink.h"

namespace zorvek {
namespace {

using test_support::ClockAt;
using test_support::ScriptedPlatform;

class SendLoopTest : public ::testing::Test {
 protected:
  // One run on `on`, its link released by the time it returns.
  static LoopOutcome RunOn(ScriptedPlatform& on, std::int32_t count) {
    SerialLink link(on);
    link.OpenSerialLink("COM1:9600,N,8,1,BIN,CD0,CS0,DS0");
    ServiceManagerReport report(on);
    RunProgress progress(on, {"1", "9600", count}, link.DevicePath(), report);
    return RunSendLoop(on, link, progress);
  }
  void Run(std::int32_t count) { RunOn(platform, count); }
  long Polls() const { return std::count(platform.log.begin(), platform.log.end(), "poll"); }

  ScriptedPlatform platform;
};

// A poll that finds no key (another reader took it) leaves the run going,
// and the line that reaches the count ends it before anything else.
TEST_F(SendLoopTest, OneLineAtTheFirstChangeEndsTheRunBeforeTheNextEvent) {
  platform.readings = {ClockAt(13, 45, 11, 90), ClockAt(13, 45, 11, 95), ClockAt(13, 45, 12, 5)};
  platform.events = {RunEvent::NextSecond, RunEvent::Input, RunEvent::NextSecond, RunEvent::Input};
  platform.keys = {KeyPoll::NoKey, KeyPoll::Key};
  Run(1);
  EXPECT_EQ(platform.serial.wire, " 13.4512\r");
  EXPECT_EQ(Polls(), 1);
  EXPECT_EQ(platform.events.size(), 1u);
  EXPECT_EQ(platform.keys.size(), 1u);
  EXPECT_TRUE(platform.readings.empty());
}

TEST_F(SendLoopTest, CountOfThreeLeavesAKeyPressedAtTheLastLinePending) {
  platform.readings = {ClockAt(9, 5, 0, 50), ClockAt(9, 5, 1, 0), ClockAt(9, 5, 1, 40), ClockAt(9, 5, 2, 0),
                       ClockAt(9, 5, 2, 40), ClockAt(9, 5, 3, 0)};
  platform.events = {RunEvent::NextSecond, RunEvent::NextSecond, RunEvent::NextSecond, RunEvent::Input};
  platform.keys = {KeyPoll::Key};
  Run(3);
  EXPECT_EQ(platform.serial.wire, " 9.05010\r 9.05020\r 9.05030\r");
  EXPECT_EQ(platform.keys.size(), 1u);
}

TEST_F(SendLoopTest, NoLimitEndsOnlyByAKey) {
  platform.readings = {ClockAt(12, 0, 0, 0), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 10), ClockAt(12, 0, 2, 0),
                       ClockAt(12, 0, 2, 10)};
  platform.events = {RunEvent::NextSecond, RunEvent::NextSecond, RunEvent::Input};
  platform.keys = {KeyPoll::Key};
  Run(-1);
  EXPECT_EQ(platform.serial.wire, " 12.0001\r 12.0002\r");
  EXPECT_TRUE(platform.keys.empty());
  EXPECT_TRUE(platform.readings.empty());
}

TEST_F(SendLoopTest, KeyOrInputBeforeTheChangeSendsNothingAndSaysWhichEndedIt) {
  for (const KeyPoll poll : {KeyPoll::Key, KeyPoll::InputByte, KeyPoll::EndOfInput, KeyPoll::ReadError}) {
    ScriptedPlatform fresh;
    fresh.readings = {ClockAt(12, 0, 0, 10), ClockAt(12, 0, 0, 20)};
    fresh.events = {RunEvent::NextSecond, RunEvent::Input};
    fresh.keys = {poll};
    const LoopOutcome outcome = RunOn(fresh, 5);
    EXPECT_EQ(outcome.end, LoopEnd::Input);
    EXPECT_EQ(outcome.input.kind, poll);
    EXPECT_EQ(outcome.input.reason, poll == KeyPoll::ReadError ? fresh.inputFault : "");
    EXPECT_EQ(fresh.serial.wire, "");
    EXPECT_EQ(fresh.serial.events, (std::vector<std::string>{"open", "release"}));
  }
}

TEST_F(SendLoopTest, EveryLookAtTheClockButTheOneAfterALineFollowsAWait) {
  platform.readings = {ClockAt(12, 0, 0, 10), ClockAt(12, 0, 0, 20), ClockAt(12, 0, 0, 30),
                       ClockAt(12, 0, 1, 0)};
  Run(1);
  EXPECT_EQ(platform.waits, 3);
  EXPECT_EQ(platform.serial.wire, " 12.0001\r");
}

struct ChangeCase {
  const char* name;
  ClockReading before;
  ClockReading after;
  const char* line;
};

TEST_F(SendLoopTest, AnyDifferentWholeSecondIsAChange) {
  const ChangeCase cases[] = {
      {"midnight", ClockAt(23, 59, 59, 99), ClockAt(0, 0, 0, 0), " .000000\r"},
      {"clock set back", ClockAt(12, 0, 5, 0), ClockAt(11, 0, 0, 0), " 11.0000\r"},
      {"late change", ClockAt(12, 0, 0, 0), ClockAt(12, 0, 5, 30), " 12.0005\r"},
  };
  for (const auto& c : cases) {
    ScriptedPlatform fresh;
    fresh.readings = {c.before, c.after, c.after};
    fresh.events = {RunEvent::NextSecond, RunEvent::Input};
    fresh.keys = {KeyPoll::Key};
    RunOn(fresh, 2);
    // One line for the change, however far it jumped; the same second again is none.
    EXPECT_EQ(fresh.serial.wire, c.line) << c.name;
  }
}

// A write held up by stopped flow returns in the next second: that second's
// line follows at once, not one second later with a second lost.
TEST_F(SendLoopTest, AWriteThatOutlastsItsSecondIsFollowedByThatSecondsLineAtOnce) {
  platform.waitEndsInTheNextSecond = true;
  platform.readings = {ClockAt(12, 0, 3, 99), ClockAt(12, 0, 4, 0), ClockAt(12, 0, 5, 2), ClockAt(12, 0, 5, 3),
                       ClockAt(12, 0, 6, 0), ClockAt(12, 0, 7, 0)};
  platform.writeAnswers = {{0, SerialWriteStatus::WouldBlock}};
  platform.stallsEndAt = {ClockAt(12, 0, 5, 2)};
  Run(3);
  EXPECT_EQ(platform.serial.wire, " 12.0004\r 12.0005\r 12.0006\r");
}

// Told once, on standard error when it is set back between the lines, with
// the status line out of its way.
TEST_F(SendLoopTest, AChangedLineIsToldWhenItIsSetBackBetweenTheLines) {
  platform.diagnosticsTerminal = true;
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 10),
                       ClockAt(12, 0, 2, 0),  ClockAt(12, 0, 2, 10), ClockAt(12, 0, 3, 0)};
  platform.lineChecks = {{LineCheck::AsSet, {}}, {LineCheck::SetAgain, "the parity (even, not none)"}};
  Run(3);
  EXPECT_EQ(platform.serial.wire, " 12.0001\r 12.0002\r 12.0003\r");
  const std::string& errors = platform.diagnostics;
  const std::size_t warning = errors.find("zorvek: warning: COM1 is /dev/scripted-com1: another program changed");
  ASSERT_NE(warning, std::string::npos) << errors;
  // The status line was erased just before, and shows the second line after.
  EXPECT_EQ(errors.substr(warning - 4, 4), "\r\x1b[K");
  EXPECT_NE(errors.find(" 12.0002", warning), std::string::npos) << errors;
}

TEST_F(SendLoopTest, AStopRequestEndsTheRunAfterTheLineSentBeforeIt) {
  const std::size_t linesBefore[] = {0, 1};
  for (const std::size_t lines : linesBefore) {
    ScriptedPlatform fresh;
    fresh.readings = {ClockAt(12, 0, 0, 99), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 10)};
    fresh.events = {RunEvent::StopRequest};
    if (lines == 1) fresh.events.push_front(RunEvent::NextSecond);
    const LoopOutcome outcome = RunOn(fresh, -1);
    EXPECT_EQ(outcome.end, LoopEnd::Stop);
    EXPECT_EQ(fresh.serial.wire, lines == 1 ? " 12.0001\r" : "");
  }
}

// The far end's flow stopped: the stop request ends the run as a stop, and
// the line it cut short is no line of the count.
TEST_F(SendLoopTest, AStopRequestDuringAStalledWriteEndsTheRunAsAStop) {
  platform.readings = {ClockAt(12, 0, 0, 99), ClockAt(12, 0, 1, 0)};
  platform.writeAnswers = {{0, SerialWriteStatus::WouldBlock}};
  platform.writableAfterWait = WaitEnd::StopRequest;
  EXPECT_EQ(RunOn(platform, 1).end, LoopEnd::Stop);
  EXPECT_EQ(platform.serial.wire, "");
}

// Between the wait's second and the write there is nothing but the write;
// the line's settings are looked at once right after each line, with no
// wake of their own.
TEST_F(SendLoopTest, TheLineSettingsAreLookedAtRightAfterEachLine) {
  platform.readings = {ClockAt(12, 0, 0, 99), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 10), ClockAt(12, 0, 2, 0)};
  Run(2);
  std::vector<std::string> order;
  for (const std::string& event : platform.log) {
    if (event.starts_with("wait") || event == "check" || event.starts_with("write")) order.push_back(event);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"wait", "write: 12.0001\r", "check", "wait", "write: 12.0002\r"}));
}

// The clock set forward, then back by seconds, then back within the second
// just sent, as a time daemon's step or a resume sets it: each line goes at
// a second's edge and carries the clock's new second, none twice and none
// in a burst.
TEST_F(SendLoopTest, AClockSetForwardAndBackGivesEachNewSecondOnceAtItsEdge) {
  constexpr std::int64_t Second = 1'000'000'000;
  const auto at = [](int second, int ms) { return (12 * 3600LL + second) * Second + ms * 1'000'000LL; };
  platform.runningClock = at(2, 300);
  platform.clockSteps = {{at(5, 500), at(15, 500)}, {at(16, 500), at(10, 700)}, {at(11, 300), at(10, 600)}};
  Run(6);
  EXPECT_EQ(platform.serial.wire, " 12.0003\r 12.0004\r 12.0005\r 12.0016\r 12.0011\r 12.0012\r");
  for (const std::int64_t written : platform.writeTimes) {
    EXPECT_LT(written % Second, 1'000'000) << "a line away from its second's edge, at " << written % Second << " ns";
  }
  EXPECT_TRUE(platform.clockSteps.empty());
}

}  // namespace
}  // namespace zorvek
