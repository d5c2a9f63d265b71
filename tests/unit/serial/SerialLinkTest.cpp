/*
 * Checks the text that describes a serial port and the link that is opened from it. BuildPortSpec
 * makes the text from run settings and ParsePortSpec reads it back; SerialLink takes the same
 * text, opens the device through the platform, writes lines, looks after the line settings and
 * closes. The scripted platform supplies refusals, partial writes and changed settings, and
 * records what reached the device. Faults of the port come as numbered errors, which RaisedNumber
 * and RaisedError catch from a lambda and turn into values to compare.
 */
#include "serial/SerialLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "RaisedNumber.h"
#include "ScriptedPlatform.h"
#include "base/NumberedError.h"
#include "serial/LinkSettings.h"

namespace zorvek {
namespace {

using test_support::RaisedNumber;
using test_support::RaisedError;

using test_support::ScriptedPlatform;

// The text that default RunSettings produce, as the first test proves; the link tests open with
// it.
constexpr const char* DefaultSpec = "COM1:9600,N,8,1,BIN,CD0,CS0,DS0";

TEST(PortSpec, BuiltFromTheSettings) {
  EXPECT_EQ(BuildPortSpec(RunSettings{}), DefaultSpec);
  EXPECT_EQ(BuildPortSpec(RunSettings{"2", "2400", 1}), "COM2:2400,N,8,1,BIN,CD0,CS0,DS0");
}

TEST(PortSpec, ReadsFieldsWithBlanksAndAnyCase) {
  // Blanks around a field and lower case are both accepted, also in the port name.
  const LinkSettings s = ParsePortSpec("com2: 1200 , n,8, 1 ,bin,cd0,Cs0,DS0");
  EXPECT_EQ(s.port, 2);
  EXPECT_EQ(s.speed, 1200);
  // The letter was given as "n" and comes back in upper case, so code that uses it can compare
  // with 'N' alone.
  EXPECT_EQ(s.parity, 'N');
  EXPECT_TRUE(s.raw);
}

TEST(PortSpec, MalformedTextsAreError64) {
  // Each text has one thing wrong: the port, the missing colon, the parity, the data bits, the
  // stop bits, the speed, an unknown option, or a missing fourth field. The options after the stop
  // bits may be left out, as "COM2:9600,N,8,1" further down shows.
  for (const char* bad : {"COM3:9600,N,8,1", "COM1 9600,N,8,1", "COM1:9600,X,8,1",
                          "COM1:9600,N,9,1", "COM1:9600,N,8,3", "COM1:70000,N,8,1",
                          "COM1:9600,N,8,1,FOO", "COM1:9600,N,8"}) {
    EXPECT_EQ(RaisedNumber([&] { ParsePortSpec(bad); }), 64) << bad;
  }
}

TEST(SerialLink, OpenRejectsSpeedsAndFramesThePortCannotDo) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  // Only the tool's own speeds: the platform knows no others.
  for (const char* portSpec : {"COM1:9601,N,8,1,BIN", "COM1:4800,N,8,1,BIN", "COM1:19200,N,8,1,BIN",
                               "COM1:300,N,8,1,BIN"}) {
    // The same link is tried again and again: a refused open leaves it closed, or the next try
    // would give 55 instead of 64.
    EXPECT_EQ(RaisedNumber([&] { link.OpenSerialLink(portSpec); }), 64) << portSpec;
  }
  // The detail names the port but no device, unlike the errors of an open that the platform
  // refused.
  EXPECT_EQ(RaisedError([&] { link.OpenSerialLink("COM2:4800,N,8,1,BIN"); }),
            std::make_pair(64, std::string("COM2: 4800 bit/s is not a speed of this tool (1200, 2400 or 9600)")));
  EXPECT_EQ(RaisedNumber([&] { link.OpenSerialLink("COM1:9600,E,8,1,BIN"); }), 64);
  // The refusals come before the platform is asked to open anything.
  EXPECT_FALSE(platform.serial.opened);
}

TEST(SerialLink, AFailedOpenSaysWhichPortWhichDeviceAndWhy) {
  // The platform's number is passed on unchanged; the link adds only which port and which device
  // it was.
  for (const int number : {68, 70, 55, 64}) {
    ScriptedPlatform platform;
    platform.openRefusal = number;
    platform.openReason = "the platform's words";
    SerialLink link(platform);
    EXPECT_EQ(RaisedError([&] { link.OpenSerialLink(DefaultSpec); }),
              std::make_pair(number, std::string("COM1 is /dev/scripted-com1: the platform's words")));
    EXPECT_FALSE(platform.serial.opened);
  }

  // Words of its own or none, a port that names no device.
  ScriptedPlatform wordless;
  // With no reason given, the detail falls back on fixed words for the number, here "Permission
  // denied" for 70.
  wordless.openRefusal = 70;
  SerialLink refused(wordless);
  EXPECT_EQ(RaisedError([&] { refused.OpenSerialLink(DefaultSpec); }),
            std::make_pair(70, std::string("COM1 is /dev/scripted-com1: Permission denied")));
  ScriptedPlatform unnamed;
  // With this reason set, the port leads to no device. The error is then 68, its detail has no "is
  // ..." part, and DevicePath() stays empty.
  unnamed.noDeviceReason = "the variable is empty";
  SerialLink nowhere(unnamed);
  EXPECT_EQ(RaisedError([&] { nowhere.OpenSerialLink("COM2:9600,N,8,1"); }),
            std::make_pair(68, std::string("COM2: the variable is empty")));
  EXPECT_EQ(nowhere.DevicePath(), "");
}

TEST(SerialLink, SecondOpenIsPortInUse) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  // The link itself holds the port here, and a second open is still refused rather than taken as a
  // repeat.
  EXPECT_EQ(RaisedNumber([&] { link.OpenSerialLink(DefaultSpec); }), 55);
}

TEST(SerialLink, LineIsTheTextAndOneCarriageReturnInOneWrite) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  link.WriteSerialLine(" 13.4512");
  link.WriteSerialLine(" .10000");
  EXPECT_EQ(platform.serial.wire, " 13.4512\r .10000\r");
  // Entry 0 is the open. The whole line in entry 1 shows that text and carriage return went out
  // together; two writes would leave the return in an entry of its own.
  EXPECT_EQ(platform.serial.events[1], "write: 13.4512\r");
}

// The longest TimeText is eight characters; a longer text is the tool's own
// fault, never a line cut or sent in pieces.
TEST(SerialLink, ATextLongerThanATimeTextIsRefusedUnsent) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  // Nine characters, one more than allowed. The exception is a std::length_error, not one of the
  // numbered errors, and it comes before any byte is written.
  EXPECT_THROW(link.WriteSerialLine(" 13.45120"), std::length_error);
  EXPECT_EQ(platform.serial.wire, "");
}

TEST(SerialLink, PartialWritesAreContinuedAfterWaitingForRoom) {
  ScriptedPlatform platform;
  // The device takes " 13", three of the nine bytes, and is then full. After the wait the
  // remaining six, ".4512" and the carriage return, have to follow without a byte lost or
  // repeated.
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
  // The wait for room runs out without the device taking a byte, which raises 24.
  stalled.writableAfterWait = WaitEnd::Deadline;
  SerialLink a(stalled);
  a.OpenSerialLink(DefaultSpec);
  const auto [stalledNumber, stalledDetail] = RaisedError([&] { a.WriteSerialLine(" 1.0000"); });
  EXPECT_EQ(stalledNumber, 24);
  EXPECT_TRUE(stalledDetail.starts_with("COM1 is /dev/scripted-com1: the device took no byte for 2 s"))
      << stalledDetail;

  ScriptedPlatform gone;
  // A device that is gone raises 57, a different number from a stall, so the two can be told
  // apart.
  gone.writeAnswers = {{0, SerialWriteStatus::Gone}};
  SerialLink b(gone);
  b.OpenSerialLink(DefaultSpec);
  const auto [goneNumber, goneDetail] = RaisedError([&] { b.WriteSerialLine(" 1.0000"); });
  EXPECT_EQ(goneNumber, 57);
  EXPECT_TRUE(goneDetail.starts_with("COM1 is /dev/scripted-com1: the device went away")) << goneDetail;
}

// A stop request while the device takes nothing (the far end's flow
// stopped) ends the line there: no error, and no byte more.
TEST(SerialLink, AStopRequestWhileTheDeviceTakesNothingCutsTheLineShortWithoutAnError) {
  ScriptedPlatform platform;
  platform.writeAnswers = {{3, SerialWriteStatus::Progress}, {0, SerialWriteStatus::WouldBlock}};
  platform.writableAfterWait = WaitEnd::StopRequest;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  // False means the line was cut short. Only the three bytes taken before the stop are on the
  // wire, and no carriage return follows them.
  EXPECT_FALSE(link.WriteSerialLine(" 13.4512"));
  EXPECT_EQ(platform.serial.wire, " 13");
}

// A change by another program is set back when the line is looked at,
// told once however often it happens, and one that cannot be set back
// ends the run.
TEST(SerialLink, LineSettingsChangedByAnotherProgramAreSetBackAndToldOnce) {
  ScriptedPlatform platform;
  // One answer for each call of KeepLineSettings: unchanged, changed and set back, then changed in
  // another way and set back.
  platform.lineChecks = {{LineCheck::AsSet, {}},
                         {LineCheck::SetAgain, "the parity (even, not none)"},
                         {LineCheck::SetAgain, "the speed (300 bit/s, not 9600)"}};
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  EXPECT_EQ(link.KeepLineSettings(), "");
  // The warning is returned as text ready to print, with its newline; an empty string means there
  // is nothing to tell.
  EXPECT_EQ(link.KeepLineSettings(),
            "zorvek: warning: COM1 is /dev/scripted-com1: another program changed the line settings (the parity "
            "(even, not none)); set back as the tool set them, for the next line and the rest (fuser -v "
            "/dev/scripted-com1 shows which programs have it open)\n");
  // This call also sets the line back, as the second "set-line-again" below shows, but the warning
  // has been given once and is not returned again.
  EXPECT_EQ(link.KeepLineSettings(), "");
  EXPECT_EQ(platform.lineCheckCount, 3);
  EXPECT_EQ(platform.serial.events, (std::vector<std::string>{"open", "set-line-again", "set-line-again"}));

  ScriptedPlatform refused;
  // Here the device does not take the settings back, so KeepLineSettings raises 64 instead of
  // returning a warning.
  refused.lineChecks = {{LineCheck::NotSetAgain, "the data bits (7, not 8)"}};
  SerialLink stuck(refused);
  stuck.OpenSerialLink(DefaultSpec);
  const auto [number, detail] = RaisedError([&] { stuck.KeepLineSettings(); });
  EXPECT_EQ(number, 64);
  EXPECT_TRUE(detail.starts_with("COM1 is /dev/scripted-com1: another program changed the line settings (the data "
                                 "bits (7, not 8)), and the device did not take them back"))
      << detail;
}

TEST(SerialLink, CloseReleasesTheDeviceOnce) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.OpenSerialLink(DefaultSpec);
  link.WriteSerialLine(" 1.0000");
  link.CloseSerialLink();
  // A second close finds nothing open and does nothing, so the events hold a single "release".
  link.CloseSerialLink();
  EXPECT_EQ(platform.serial.events, (std::vector<std::string>{"open", "write: 1.0000\r", "release"}));
}

TEST(SerialLink, CloseWithoutOpenDoesNothing) {
  ScriptedPlatform platform;
  SerialLink link(platform);
  link.CloseSerialLink();
  // The whole log is empty, not just the device's events: closing an unopened link does not reach
  // the platform.
  EXPECT_TRUE(platform.log.empty());
}

}  // namespace
}  // namespace zorvek
