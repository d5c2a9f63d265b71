/*
 * Checks the time lines a run sends to the virtual calculator's ports: their text, their moment
 * relative to the change of second, the port they go to and the line settings in force meanwhile.
 * Each test makes one run and then reads the record kept for each port, including its settings
 * before, during and after.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "E2eRun.h"
#include "ExpectedTimeText.h"

namespace zorvek::e2e {
namespace {

TEST(TimeLines, OneLineOfTimeTextAndCrAtTheFirstChangeAfterTheOpen) {
  VirtualCalculator calculator;
  const RunResult result = RunEarlyInSecond(calculator, ZorvekWith({}));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  const PortRecord& com1 = result.Port(1);
  ASSERT_EQ(com1.received.Lines().size(), 1u) << Describe(result);
  const vcalc::ReceivedLine& line = com1.received.Lines()[0];
  // Exactly the text and one CR: no LF, no end-of-file mark.
  EXPECT_EQ(com1.received.Bytes(), vcalc::ExpectedTimeTextAt(line.firstByte) + "\r");
  ASSERT_TRUE(com1.openedAt.has_value());
  // The run must open the port within the second it started in, so that the next change of second
  // is the first one it can send at. A start at second 10 means an open in 10 and the first byte
  // in 11, less than 250 ms into it.
  EXPECT_EQ(com1.openedAt->tv_sec, result.started.tv_sec);
  EXPECT_EQ(line.firstByte.tv_sec, result.started.tv_sec + 1);
  EXPECT_LT(line.firstByte.tv_nsec, 250'000'000L) << "the line came late after its second began";
  EXPECT_TRUE(result.Port(2).received.Bytes().empty());
  EXPECT_EQ(result.console, "");
}

TEST(TimeLines, ThreeLinesOnCom2At2400AndNoneOnCom1) {
  VirtualCalculator calculator;
  const RunResult result = RunEarlyInSecond(calculator, ZorvekWith({"/C2", "/B2400", "/N3"}));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(2), 3);
  ASSERT_TRUE(result.Port(2).whileOpen.has_value());
  ExpectLineSettings(*result.Port(2).whileOpen, B2400);
  EXPECT_TRUE(vcalc::SameSettings(result.Port(2).after, result.Port(2).before));
  EXPECT_TRUE(result.Port(1).received.Bytes().empty());
  // Receiving no bytes would not show this, as a port can be opened and closed without anything
  // being sent.
  EXPECT_EQ(result.Port(1).opens, 0u) << "COM1 was touched";
}

struct SpeedCase {
  const char* name;
  std::vector<std::string> arguments;
  // Holds a termios constant such as B1200, which is what the settings are compared with, not the
  // number in the argument.
  speed_t termiosSpeed;
  friend void PrintTo(const SpeedCase& test, std::ostream* out) { *out << test.name; }
};

class LineSettings : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(LineSettings, RawEightNOneAtTheSpeedWhileOpenAndRestoredAfter) {
  VirtualCalculator calculator;
  const RunResult result = RunEarlyInSecond(calculator, ZorvekWith(GetParam().arguments));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 1);
  // Must pass before the optional is dereferenced below.
  ASSERT_TRUE(result.Port(1).whileOpen.has_value()) << "the port's settings never changed";
  ExpectLineSettings(*result.Port(1).whileOpen, GetParam().termiosSpeed);
  EXPECT_TRUE(vcalc::SameSettings(result.Port(1).after, result.Port(1).before));
}

// The first case passes no argument and expects the same speed as an explicit /B9600.
INSTANTIATE_TEST_SUITE_P(Speeds, LineSettings,
                         ::testing::Values(SpeedCase{"Default", {}, B9600}, SpeedCase{"B1200", {"/B1200"}, B1200},
                                           SpeedCase{"B2400", {"/B2400"}, B2400},
                                           SpeedCase{"B9600", {"/B9600"}, B9600}),
                         CaseName<SpeedCase>);

TEST(TimeLines, KeyBeforeTheChangeEndsTheRunWithoutALine) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N3"});
  options.keys = {KeyPress{"q", KeyMoment::PortOpen}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  EXPECT_TRUE(result.Port(1).received.Bytes().empty()) << Describe(result);
  EXPECT_GT(result.Port(1).opens, 0u) << "the port was never opened";
  EXPECT_TRUE(vcalc::SameSettings(result.Port(1).after, result.Port(1).before));
  // Ending within the starting second shows that the key cut the wait short; a run that waited for
  // the change would exit in a later second. The check on opens above rules out a run that ended
  // before reaching the port.
  EXPECT_EQ(result.exited.tv_sec, result.started.tv_sec) << "the key did not end the wait";
}

}  // namespace
}  // namespace zorvek::e2e
