/*
 * Checks the status line shown on standard error, first as text and then within a run. The first
 * part calls ComposeStatus directly with port facts, counts, the last text, the clock's state and
 * a width, and compares the result. The StatusRun tests play whole runs on a scripted platform and
 * look at what was written and in which order: platform.streams keeps standard error and console
 * writes in one sequence, and platform.log places them among waits and serial writes. Platform
 * fields have to be set before the run starts.
 */
#include "run/RunProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunWords.h"
#include "ScriptedPlatform.h"

namespace zorvek {
namespace {

using namespace std::chrono_literals;
using test_support::ClockAt;
using test_support::ScriptedPlatform;

// The 400us is what the widest layout shows as "est. error 0.4 ms".
const ClockSync Synced{true, 400us, 16000us};
// An unsynchronized clock gets no error estimate at any width, only the words for its state.
const ClockSync NotSynced{false, 0us, 16000000us};

// One call of ComposeStatus with its expected result; name appears in the failure message.
struct ComposeCase {
  const char* name;
  StatusFacts facts;
  // The limit comes first and the lines sent second: {10, 3} reads "3 of 10 sent", and a limit of
  // std::nullopt reads "3 sent".
  LineCount lines;
  // The time text with its leading blank, as the serial line carries it. ComposeStatus drops that
  // blank, so a text of blanks alone leaves nothing after "last ".
  const char* text;
  ClockSync sync;
  // Zero stands for an unknown width and is treated as 80.
  int columns;
  const char* expected;
};

// The width picks a layout first, with steps at 120, 80, 60 and 40 columns, and parts are then
// given up if the text is still not shorter than the width. So 119 columns get the layout for 80
// although the full text, 108 characters, would fit. At 60 columns the line with the device is 59
// characters when the clock is synced and stays; "NOT synced" makes it 63, so the device goes.
TEST(ComposeStatus, ShowsTheRunAndGivesUpTheLeastUsefulPartsFirst) {
  const StatusFacts usb{"COM1", "/dev/ttyUSB0", "9600"};
  // Too long for the 80-column layout, so its start gives way to "...". The rest of that line
  // takes 61 characters and the limit is 79, which leaves 18: the dots and the last 15 characters.
  // "clock NOT synced" is four longer and leaves 14.
  const StatusFacts byId{"COM1", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "9600"};
  const StatusFacts endless{"COM2", "/dev/pts/7", "1200"};
  // Used with counts of 2147483647. In 80 columns the line without the device is already 77
  // characters, so the device is left out altogether rather than shortened.
  const StatusFacts largest{"COM2", "/dev/ttyUSB0", "2400"};
  // Room is measured in bytes, as the case with two-byte characters shows: of 18 bytes, the dots,
  // four such characters and "-port0" take 17. A fifth would need 19, so one byte stays unused
  // instead of splitting a character. In 20 columns even the port and the count are cut, to 19
  // characters.
  const ComposeCase cases[] = {
      {"wide", usb, {10, 3}, " 13.4512", Synced, 200,
       "COM1 /dev/ttyUSB0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock synced, est. error 0.4 ms | "
       "any key stops"},
      {"wide, no limit", endless, {std::nullopt, 1}, " .000000", NotSynced, 200,
       "COM2 /dev/pts/7 1200 bit/s | 1 sent | last .000000 | clock NOT synchronized | any key stops"},
      {"a count past 32 bits", endless, {std::nullopt, 2147483648LL}, " 13.4512", Synced, 80,
       "COM2 /dev/pts/7 1200 bit/s | 2147483648 sent | last 13.4512 | clock synced"},
      {"a text of blanks alone", usb, {10, 3}, "   ", Synced, 80,
       "COM1 /dev/ttyUSB0 9600 bit/s | 3 of 10 sent | last  | clock synced"},
      {"80: the hint and the error estimate go", usb, {10, 3}, " 13.4512", Synced, 80,
       "COM1 /dev/ttyUSB0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock synced"},
      {"80, clock not synchronized", usb, {10, 3}, " 13.4512", NotSynced, 80,
       "COM1 /dev/ttyUSB0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock NOT synced"},
      {"unknown width is 80", usb, {10, 3}, " 13.4512", NotSynced, 0,
       "COM1 /dev/ttyUSB0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock NOT synced"},
      {"119: the layout for 80", usb, {10, 3}, " 13.4512", Synced, 119,
       "COM1 /dev/ttyUSB0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock synced"},
      {"120: all of it", usb, {10, 3}, " 13.4512", Synced, 120,
       "COM1 /dev/ttyUSB0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock synced, est. error 0.4 ms | "
       "any key stops"},
      {"80, a long device keeps its end in the room left", byId, {10, 3}, " 13.4512", Synced, 80,
       "COM1 ...B2C3-if00-port0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock synced"},
      {"80, a long device and a longer clock state", byId, {10, 3}, " 13.4512", NotSynced, 80,
       "COM1 ...-if00-port0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock NOT synced"},
      {"80, the largest count leaves no room for the device", largest, {2147483647, 2147483647}, " 13.4512", Synced, 80,
       "COM2 2400 bit/s | 2147483647 of 2147483647 sent | last 13.4512 | clock synced"},
      {"79: the layout for 60", usb, {10, 3}, " 13.4512", Synced, 79,
       "COM1 /dev/ttyUSB0 | 3/10 sent | last 13.4512 | clock synced"},
      {"60: the speed goes", usb, {10, 3}, " 13.4512", Synced, 60,
       "COM1 /dev/ttyUSB0 | 3/10 sent | last 13.4512 | clock synced"},
      {"60: then the device", usb, {10, 3}, " 13.4512", NotSynced, 60, "COM1 | 3/10 sent | last 13.4512 | clock NOT synced"},
      {"60, no limit", endless, {std::nullopt, 3}, " 13.4512", NotSynced, 60,
       "COM2 /dev/pts/7 | 3 sent | last 13.4512 | clock NOT synced"},
      {"40: port, count, last text, clock state", usb, {10, 3}, " 13.4512", NotSynced, 40,
       "COM1 | 3/10 sent | 13.4512 | NOT synced"},
      {"40, no limit", endless, {std::nullopt, 3}, " 13.4512", Synced, 40, "COM2 | 3 sent | 13.4512 | synced"},
      {"60, the largest count: the layout for 40", largest, {2147483647, 2147483647}, " 13.4512", Synced, 60,
       "COM2 | 2147483647/2147483647 sent | 13.4512 | synced"},
      {"39: the port and the count", usb, {10, 3}, " 13.4512", Synced, 39, "COM1 | 3/10 sent"},
      {"40, the largest count: the port and the count stay", largest, {2147483647, 2147483647}, " 13.4512", Synced, 40,
       "COM2 | 2147483647/2147483647 sent"},
      {"narrower still: cut short of the last column", largest, {2147483647, 2147483647}, " 13.4512", Synced, 20,
       "COM2 | 2147483647/2"},
      {"a device named with control bytes is shown escaped", {"COM1", "/tmp/\x1b[2J\n", "9600"}, {1, 1},
       " 9.0000", Synced, 200,
       "COM1 /tmp/\\x1b[2J\\n 9600 bit/s | 1 of 1 sent | last 9.0000 | clock synced, est. error 0.4 ms | "
       "any key stops"},
      {"a long device cut between characters, never inside one", {"COM1", "/dev/serial/by-id/usb-\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9-port0", "9600"},
       {10, 3}, " 13.4512", Synced, 80,
       "COM1 ...\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9-port0 9600 bit/s | 3 of 10 sent | last 13.4512 | clock synced"},
  };
  for (const ComposeCase& c : cases) {
    const std::string text = ComposeStatus(c.facts, c.lines, c.text, c.sync, c.columns);
    EXPECT_EQ(text, c.expected) << c.name;
    // The text has to stay shorter than the width, so that the last column remains free: a
    // terminal may wrap once it is filled, and a carriage return would then no longer reach the
    // start of the status.
    EXPECT_LT(text.size(), static_cast<std::size_t>(c.columns > 0 ? c.columns : 80)) << c.name;
  }
}

// Holds the platform for one run. The test framework builds a new fixture for each test, so
// scripted answers and recorded output do not carry over.
class StatusRun : public ::testing::Test {
 protected:
  // Three lines at 00:00:08, :09 and :10 on COM2.
  int RunThreeLines() {
    // In the hour after midnight nothing stands before the point, so 00:00:08 is written as "
    // .000800".
    platform.readings = {ClockAt(0, 0, 7, 0), ClockAt(0, 0, 8, 0), ClockAt(0, 0, 8, 10),
                         ClockAt(0, 0, 9, 0), ClockAt(0, 0, 9, 10), ClockAt(0, 0, 10, 0)};
    const std::vector<std::string_view> words = {"/C2", "/N3"};
    return test_support::RunWords(platform, words);
  }
  // Returns the standard error writes one by one, without their four-character "err:" tag. Console
  // writes, tagged "out:", are skipped.
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const std::string& s : platform.streams) {
      if (s.starts_with("err:")) errors.push_back(s.substr(4));
    }
    return errors;
  }

  ScriptedPlatform platform;
};

// The last line's status would stand only until the erasure, so it is not shown.
TEST_F(StatusRun, OnATerminalIsRewrittenAtTheMidSecondMomentAfterEachLineAndErasedAtTheEnd) {
  platform.diagnosticsTerminal = true;
  // Wide enough for the full layout, with the error estimate and the key hint.
  platform.diagnosticsColumns = 200;
  EXPECT_EQ(RunThreeLines(), 0);
  // The carriage return goes back to the first column, so each status overwrites the one before.
  // The erase sequence at the end clears what a longer earlier status would leave behind.
  const std::string common = "\rCOM2 /dev/scripted-com2 9600 bit/s | ";
  const std::string clock = " | clock synced, est. error 0.4 ms | any key stops\x1b[K";
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          common + "1 of 3 sent | last .000800" + clock,
                          common + "2 of 3 sent | last .000900" + clock,
                          "\r\x1b[K",
                      }));
  EXPECT_EQ(platform.console, "");
  // Each status write follows the line it tells of, at the wait's moment away from the lines.
  std::vector<std::string> order;
  for (const std::string& event : platform.log) {
    // Matching "wait" as a prefix keeps both "wait" and "wait-mid", so the two kinds of waiting
    // can be told apart in the order below.
    if (event.starts_with("write:") || event.starts_with("wait") || event == "stderr" || event == "release") {
      order.push_back(event);
    }
  }
  // After the third write there is no "wait-mid": the erasure follows at once and comes before the
  // port is released.
  EXPECT_EQ(order, (std::vector<std::string>{"wait", "write: .000800\r", "wait-mid", "stderr", "wait",
                                             "write: .000900\r", "wait-mid", "stderr", "wait", "write: .001000\r",
                                             "stderr", "release"}));
}

TEST_F(StatusRun, NeverWrittenWhenStandardErrorIsNotATerminal) {
  // The defaults give a standard error that is no terminal and a synchronized clock, so neither a
  // status nor a warning is due.
  EXPECT_EQ(RunThreeLines(), 0);
  EXPECT_EQ(platform.serial.wire, " .000800\r .000900\r .001000\r");
  EXPECT_EQ(platform.diagnostics, "");
}

TEST_F(StatusRun, IsErasedBeforeTheTrapsConsoleLine) {
  platform.diagnosticsTerminal = true;
  // The first line goes, the second finds the port gone.
  platform.writeAnswers = {{9, SerialWriteStatus::Progress}, {0, SerialWriteStatus::Gone}};
  EXPECT_EQ(RunThreeLines(), 1);
  // 57 is the number WriteSerialLine raises when the device went away.
  EXPECT_EQ(platform.console, "FATAL: Error during program execution [ 57 ]\r\n");
  const auto firstConsole = std::find_if(platform.streams.begin(), platform.streams.end(),
                                         [](const std::string& s) { return s.starts_with("out:"); });
  // The entry before firstConsole is read below, so it must not be the first one; ASSERT stops the
  // test before that.
  ASSERT_NE(firstConsole, platform.streams.begin());
  EXPECT_TRUE(platform.streams.front().starts_with("err:\rCOM2 "));
  // The erasure has to come directly before the console line, or that line would be written over
  // the remains of the status.
  EXPECT_EQ(*(firstConsole - 1), "err:\r\x1b[K");
  // Once erased, nothing more of it: the trap's explanation stands alone after the console line.
  EXPECT_EQ(std::count(platform.streams.begin(), platform.streams.end(), "err:\r\x1b[K"), 1);
  EXPECT_TRUE(platform.streams.back().starts_with("err:zorvek: "));
}

TEST_F(StatusRun, TheClockNotSynchronizedIsSaidOnceTerminalOrNot) {
  for (const bool terminal : {false, true}) {
    ScriptedPlatform fresh;
    fresh.diagnosticsTerminal = terminal;
    fresh.clockSync = NotSynced;
    fresh.readings = {ClockAt(0, 0, 7, 0), ClockAt(0, 0, 8, 0), ClockAt(0, 0, 8, 10), ClockAt(0, 0, 9, 0)};
    const std::vector<std::string_view> words = {"/N2"};
    EXPECT_EQ(test_support::RunWords(fresh, words), 0);
    // front() is undefined on an empty vector, so a run that wrote nothing gives an empty text and
    // fails the checks instead.
    const std::string warning = fresh.streams.empty() ? "" : fresh.streams.front();
    EXPECT_TRUE(warning.starts_with("err:zorvek: warning: this machine's clock is not synchronized"))
        << warning;
    EXPECT_NE(warning.find("timedatectl"), std::string::npos);
    EXPECT_TRUE(warning.ends_with("\n"));
    const auto warnings = std::count_if(fresh.streams.begin(), fresh.streams.end(),
                                               [](const std::string& s) { return s.find("warning") != std::string::npos; });
    EXPECT_EQ(warnings, 1);
    // The three on a terminal are the warning, the first line's status and the erasure; the second
    // line is the last and gets no status.
    EXPECT_EQ(fresh.console, "");
    // On a terminal the status line says it too; on a pipe there is nothing else.
    EXPECT_EQ(fresh.streams.size(), terminal ? 3u : 1u);
    if (terminal) {
      // This is the short wording of the layouts under 120 columns; the widest one says "NOT
      // synchronized" and would not match.
      EXPECT_NE(fresh.streams[1].find("| clock NOT synced"), std::string::npos);
    }
  }
}

TEST_F(StatusRun, ASynchronizedClockAndCommandLineEndingsSayNothing) {
  EXPECT_EQ(RunThreeLines(), 0);
  EXPECT_EQ(platform.diagnostics, "");
  // These words end at the command line, before a run begins.
  for (std::string_view word : {"/?", "--help", "--version", "/C3"}) {
    ScriptedPlatform fresh;
    fresh.clockSync = NotSynced;
    // With a terminal and an unsynchronized clock, a run that did begin would write the warning
    // and a status, so empty diagnostics show that none did.
    fresh.diagnosticsTerminal = true;
    const std::vector<std::string_view> words = {word};
    test_support::RunWords(fresh, words);
    EXPECT_EQ(fresh.diagnostics, "") << word;
  }
}

}  // namespace
}  // namespace zorvek
