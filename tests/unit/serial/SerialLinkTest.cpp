#include "serial/SerialLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "RaisedNumber.h"
#include "ScriptedPlatform.h"
#include "base/NumberedError.h"
#include "serial/LinkSettings.h"

namespace zorvek {
namespace {

using testing::RaisedNumber;

using testing::ScriptedPlatform;

constexpr const char* DefaultSpec = "COM1:9600,N,8,1,BIN,CD0,CS0,DS0";

TEST(PortSpec, BuiltFromTheSettings) {
  EXPECT_EQ(BuildPortSpec(RunSettings{}), DefaultSpec);
  EXPECT_EQ(BuildPortSpec(RunSettings{"2", "2400", 1}), "COM2:2400,N,8,1,BIN,CD0,CS0,DS0");
}

TEST(PortSpec, ReadsFieldsWithBlanksAndAnyCase) {
  const LinkSettings s = ParsePortSpec("com2: 1200 , n,8, 1 ,bin,cd0,Cs0,DS0");
  EXPECT_EQ(s.port, 2);
  EXPECT_EQ(s.bitsPerSecond, 1200);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_TRUE(s.raw);
}

TEST(PortSpec, MalformedTextsAreError64) {
  for (const char* bad : {"COM3:9600,N,8,1", "COM1 9600,N,8,1", "COM1:9600,X,8,1",
                          "COM1:9600,N,9,1", "COM1:9600,N,8,3", "COM1:70000,N,8,1",
                          "COM1:9600,N,8,1,FOO", "COM1:9600,N,8"}) {
    EXPECT_EQ(RaisedNumber([&] { ParsePortSpec(bad); }), 64) << bad;
  }
}

TEST(SerialLink, OpenRejectsSpeedsAndFramesThePortCannotDo) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  EXPECT_EQ(RaisedNumber([&] { link.OpenSerialLink("COM1:9601,N,8,1,BIN"); }), 64);
  EXPECT_EQ(RaisedNumber([&] { link.OpenSerialLink("COM1:9600,E,8,1,BIN"); }), 64);
  EXPECT_FALSE(platform.serial.opened);
}

TEST(SerialLink, SecondOpenIsPortInUse) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  EXPECT_EQ(RaisedNumber([&] { link.OpenSerialLink(DefaultSpec); }), 55);
}

TEST(SerialLink, LineIsTheTextAndOneCarriageReturnInOneWrite) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  link.WriteSerialLine(" 13.4512");
  link.WriteSerialLine(" .10000");
  EXPECT_EQ(platform.serial.wire, " 13.4512\r .10000\r");
  EXPECT_EQ(platform.serial.events[1], "write: 13.4512\r");
}

TEST(SerialLink, PartialWritesAreContinuedAfterWaitingForRoom) {
  ScriptedPlatform platform;
  platform.writeAnswers = {{3, SerialWriteStatus::Progress}, {0, SerialWriteStatus::WouldBlock}};
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  link.WriteSerialLine(" 13.4512");
  EXPECT_EQ(platform.serial.wire, " 13.4512\r");
  EXPECT_NE(std::find(platform.log.begin(), platform.log.end(), "wait-writable"), platform.log.end());
}

TEST(SerialLink, StalledOrVanishedDeviceRaises) {
  ScriptedPlatform stalled;
  stalled.writeAnswers = {{0, SerialWriteStatus::WouldBlock}};
  stalled.writableAfterWait = false;
  SerialLink a(stalled);
  a.OpenSerialLink(DefaultSpec);
  EXPECT_EQ(RaisedNumber([&] { a.WriteSerialLine(" 1.0000"); }), 24);

  ScriptedPlatform gone;
  gone.writeAnswers = {{0, SerialWriteStatus::Gone}};
  SerialLink b(gone);
  b.OpenSerialLink(DefaultSpec);
  EXPECT_EQ(RaisedNumber([&] { b.WriteSerialLine(" 1.0000"); }), 57);
}

TEST(SerialLink, CloseWaitsForTheQueueThenPausesThenReleasesOnce) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  link.WriteSerialLine(" 1.0000");
  platform.queuedAnswers = {8, 8, 5, 0};
  link.CloseSerialLink();
  link.CloseSerialLink();
  const std::vector<std::string> tail(platform.log.end() - 4, platform.log.end());
  // Two polls of the queue while bytes remain, then two character times at 9600.
  EXPECT_EQ(tail, (std::vector<std::string>{"pause:1000", "pause:1000", "pause:2083", "release"}));
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "release"), 1);
}

TEST(SerialLink, DrainOfADeadAdapterIsBounded) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink("COM1:1200,N,8,1,BIN");
  platform.queuedAnswers = std::deque<std::size_t>(100000, 120);  // never empties
  link.CloseSerialLink();
  const long pauses = std::count(platform.log.begin(), platform.log.end(), "pause:1000");
  // 120 bytes at 1200 bit/s is one second of line time, plus one of grace.
  EXPECT_EQ(pauses, 2000);
  EXPECT_TRUE(platform.serial.released);
}

TEST(SerialLink, CloseWithoutOpenDoesNothing) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.CloseSerialLink();
  EXPECT_TRUE(platform.log.empty());
}

}  // namespace
}  // namespace zorvek
