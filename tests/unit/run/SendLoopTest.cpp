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

// Told once, on standard error and after the line, with the status line
// out of its way.
TEST_F(SendLoopTest, AChangedLineIsToldAfterTheLineItWasSetBackFor) {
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

// The line's settings are looked at ahead of the second when the wait
// says it is near, and then not again between the second and the write;
// anything between the two makes the look at the write again.
TEST_F(SendLoopTest, TheLineSettingsAreLookedAtAheadOfTheSecondWhenTheWaitAllows) {
  struct Case {
    const char* name;
    std::deque<RunEvent> events;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"Ahead", {RunEvent::SecondAhead, RunEvent::NextSecond}, {"check", "wait", "write: 12.0001\r"}},
      {"Interrupted", {RunEvent::SecondAhead, RunEvent::Input, RunEvent::NextSecond},
       {"check", "wait", "poll", "wait", "check", "write: 12.0001\r"}},
      {"NotAhead", {RunEvent::NextSecond}, {"check", "write: 12.0001\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform fresh;
    fresh.readings = {ClockAt(12, 0, 0, 99), ClockAt(12, 0, 1, 0)};
    fresh.events = c.events;
    RunOn(fresh, 1);
    std::vector<std::string> order;
    const auto firstWait = std::find(fresh.log.begin(), fresh.log.end(), "wait");
    for (auto event = firstWait + 1; event != fresh.log.end() && !event->starts_with("pause"); ++event) {
      order.push_back(*event);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(fresh.lineCheckCount, std::count(c.order.begin(), c.order.end(), "check"));
  }
}

// Stopped and continued, the run goes on with its count where it was.
TEST_F(SendLoopTest, AJobStopAndAContinueAreTakenInTurnAndTheRunGoesOn) {
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 10), ClockAt(12, 0, 2, 0)};
  platform.events = {RunEvent::NextSecond, RunEvent::JobStop, RunEvent::Continue, RunEvent::NextSecond};
  Run(2);
  EXPECT_EQ(platform.serial.wire, " 12.0001\r 12.0002\r");
  const auto at = [this](const std::string& event) {
    return std::find(platform.log.begin(), platform.log.end(), event) - platform.log.begin();
  };
  EXPECT_LT(at("write: 12.0001\r"), at("stop-job"));
  EXPECT_LT(at("stop-job"), at("resume-job"));
  EXPECT_LT(at("resume-job"), at("write: 12.0002\r"));
}

}  // namespace
}  // namespace zorvek
