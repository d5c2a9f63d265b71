#include "run/RunZorvek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/NumberedError.h"

#include "RunWords.h"
#include "ScriptedPlatform.h"

namespace zorvek {
namespace {

using test_support::ClockAt;
using test_support::ScriptedPlatform;

int RunWith(ScriptedPlatform& platform, std::vector<std::string_view> words) {
  return test_support::RunWords(platform, words);
}

// Index of the event's first entry in the log, or the log's size when it is absent. An absent
// event thus counts as later than every logged one: "a before b" fails when a is missing, but
// holds when only b is.
std::size_t Position(const ScriptedPlatform& platform, const std::string& event) {
  return static_cast<std::size_t>(
      std::find(platform.log.begin(), platform.log.end(), event) - platform.log.begin());
}

TEST(RunZorvek, DefaultsSendOneLineOnCom1At9600AndGiveEverythingBack) {
  ScriptedPlatform platform;
  // The first reading only sets the starting second. The change from 11 to 12 gives the one line,
  // with the hour before the point and minute and second after it: 13.4512.
  platform.readings = {ClockAt(13, 45, 11, 90), ClockAt(13, 45, 12, 0)};
  EXPECT_EQ(RunWith(platform, {}), 0);
  EXPECT_EQ(platform.serial.path, "/dev/scripted-com1");
  EXPECT_EQ(platform.serial.speed, 9600);
  EXPECT_EQ(platform.serial.wire, " 13.4512\r");
  EXPECT_EQ(platform.console, "");
  EXPECT_TRUE(platform.serial.released);
  EXPECT_FALSE(platform.keyboardTaken);
  // The keyboard is taken before the port and given back after it, so it is held for the whole
  // time the link is open.
  EXPECT_LT(Position(platform, "take-keyboard"), Position(platform, "open"));
  EXPECT_LT(Position(platform, "release"), Position(platform, "give-keyboard"));
  // The time zone is loaded before anything is taken, so no wait there holds them.
  EXPECT_LT(Position(platform, "prepare-clock"), Position(platform, "take-keyboard"));
}

TEST(RunZorvek, OptionsChooseThePortSpeedAndCount) {
  ScriptedPlatform platform;
  // Four readings for three lines, as second 7 is only the start. Hour 0 leaves nothing before the
  // point, and minute 00 with second 08 gives .0008, filled up with zeros to the seven characters
  // that 13.4512 has.
  platform.readings = {ClockAt(0, 0, 7, 0), ClockAt(0, 0, 8, 0), ClockAt(0, 0, 9, 0),
                       ClockAt(0, 0, 10, 0)};
  EXPECT_EQ(RunWith(platform, {"/c2", "/B2400", "/N3"}), 0);
  EXPECT_EQ(platform.serial.path, "/dev/scripted-com2");
  EXPECT_EQ(platform.serial.speed, 2400);
  EXPECT_EQ(platform.serial.wire, " .000800\r .000900\r .001000\r");
}

TEST(RunZorvek, RejectedCommandLineOpensNothingAndExitsTwo) {
  ScriptedPlatform platform;
  EXPECT_EQ(RunWith(platform, {"/C3"}), 2);
  EXPECT_FALSE(platform.serial.opened);
  // Searching backwards from position 0 can only match at the start, so this allows more text
  // after the message.
  EXPECT_EQ(platform.console.rfind("Error: Invalid COM\r\n", 0), 0u);
}

TEST(RunZorvek, HelpExitsZero) {
  ScriptedPlatform platform;
  EXPECT_EQ(RunWith(platform, {"/?"}), 0);
  EXPECT_FALSE(platform.serial.opened);
}

// The error number the platform refuses the open with, and the whole console text expected for it.
struct OpenFailureCase {
  int refusal;
  const char* line;
};

TEST(RunZorvek, FailedOpenEndsInTheTrapLine) {
  const OpenFailureCase cases[] = {
      {68, "FATAL: Error during program execution [ 68 ]\r\n"},
      {70, "FATAL: Error during program execution [ 70 ]\r\n"},
      {55, "FATAL: Error during program execution [ 55 ]\r\n"},
  };
  for (const auto& c : cases) {
    ScriptedPlatform platform;
    platform.openRefusal = c.refusal;
    EXPECT_EQ(RunWith(platform, {"/C2"}), 1);
    EXPECT_EQ(platform.console, c.line);
    EXPECT_FALSE(platform.serial.opened);
    // The keyboard is taken before the open is tried, so a refused open still has to give it back.
    EXPECT_FALSE(platform.keyboardTaken);
  }
}

TEST(RunZorvek, CommandLineErrorEndsInTheTrapWithoutOpening) {
  ScriptedPlatform platform;
  // A slash with nothing after it is an error that goes through the trap, with status 1, unlike an
  // option with a wrong value such as /C3, which is rejected with status 2. The valid /C2 behind
  // it does not rescue the run.
  EXPECT_EQ(RunWith(platform, {"/", "/C2"}), 1);
  EXPECT_EQ(platform.console, "FATAL: Error during program execution [ 5 ]\r\n");
  // The detail names the argument; the text itself is the cmdline tests' concern.
  EXPECT_TRUE(platform.diagnostics.starts_with("zorvek: argument 1 is an empty option")) << platform.diagnostics;
  EXPECT_FALSE(platform.serial.opened);
}

TEST(RunZorvek, SendFailureWritesTheTrapLineThenClosesTheLink) {
  ScriptedPlatform platform;
  platform.screen = true;
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 2, 0)};
  // Nine bytes are the whole first line, the blank and the carriage return included. The second
  // line then meets a device that is gone, which ends the run with error 57 though three of the
  // five lines were never tried.
  platform.writeAnswers = {{9, SerialWriteStatus::Progress}, {0, SerialWriteStatus::Gone}};
  EXPECT_EQ(RunWith(platform, {"/N5"}), 1);
  EXPECT_EQ(platform.serial.wire, " 12.0001\r");
  // With screen set, the trap's line ends in a line feed alone; the tests that leave it unset
  // expect a carriage return before it.
  EXPECT_EQ(platform.console, "FATAL: Error during program execution [ 57 ]\n");
  EXPECT_TRUE(platform.serial.released);
  EXPECT_FALSE(platform.keyboardTaken);
}

TEST(RunZorvek, WithoutStorageTheRunEndsIn7HavingTakenNothing) {
  ScriptedPlatform platform;
  EXPECT_EQ(EndWithoutStorage(platform), 1);
  EXPECT_EQ(platform.console, "FATAL: Error during program execution [ 7 ]\r\n");
  EXPECT_EQ(platform.diagnostics, "zorvek: error 7: Out of memory\n");
  // The log is compared whole: its single entry shows that the clock was not prepared, the
  // keyboard not taken and the port not opened.
  EXPECT_EQ(platform.log, (std::vector<std::string>{"stderr"}));
}

TEST(RunZorvek, FailingConsoleGetsTheDefaultReport) {
  ScriptedPlatform platform;
  // Two errors meet here. The refused open sends 68 to the trap, whose first write then fails with
  // 57. The default report names the console's error in words, Device I/O error, and gives 68 as
  // the number that was being reported.
  platform.openRefusal = 68;
  platform.failConsoleFromWrite = 0;  // the trap's first write
  platform.failConsoleCount = 1;
  platform.consoleError = 57;
  EXPECT_EQ(RunWith(platform, {}), 1);
  EXPECT_EQ(platform.console, "\r\nDevice I/O error in the fatal-error trap, reporting error 68\r\n");
}

TEST(RunZorvek, ErrorInAHalfWrittenLineIsContinuedByTheTrap) {
  ScriptedPlatform platform;
  // "Error: Invalid option " is written, the argument's write fails with 68.
  platform.failConsoleFromWrite = 1;
  // Just the one write fails, so the trap's own text gets through. It starts where the message
  // broke off, with no line break between them.
  platform.failConsoleCount = 1;
  platform.consoleError = 68;
  EXPECT_EQ(RunWith(platform, {"/X"}), 1);
  EXPECT_EQ(platform.console,
            "Error: Invalid option FATAL: Error during program execution [ 68 ]\r\n");
  EXPECT_FALSE(platform.serial.opened);
}

TEST(RunZorvek, SilentConsoleStillEndsWithTheRightStatus) {
  ScriptedPlatform platform;
  platform.openRefusal = 55;
  // No count of failing writes is set, and nothing gets through: neither the trap's line nor the
  // default report in its place. The exit status is then the only sign of the error, so it must
  // not depend on the console.
  platform.failConsoleFromWrite = 0;
  EXPECT_EQ(RunWith(platform, {}), 1);
  EXPECT_EQ(platform.console, "");
}

// Whatever a step throws, the run ends through the trap's line with status
// 1, the link released before the keyboard is given back.
struct ThrowCase {
  const char* name;
  bool fromWrite;  // else from the key poll
  std::function<void()> raise;
  const char* console;
  const char* diagnostics;
};

TEST(RunZorvek, AnyExceptionEndsInTheTrapAndGivesEverythingBack) {
  // A runtime_error and a thrown int carry no error number and are reported as error 5. The cases
  // keep pointers into this string, so it has to outlive them unchanged.
  const std::string internal = "FATAL: Error during program execution [ 5 ]\r\n";
  // The console shows just the number, while standard error tells the cause. bad_alloc becomes 7
  // and a NumberedError keeps its own number; its detail, if it has one, replaces the standard
  // words for that number. Control characters in a detail come out as visible text, so the escape
  // byte becomes the four characters \x1b and cannot steer a terminal.
  const ThrowCase cases[] = {
      {"runtime_error from the key poll", false, [] { throw std::runtime_error("poll broke"); }, internal.c_str(),
       "zorvek: internal error (poll broke); please report it with the command line you used\n"},
      {"runtime_error from the serial write", true, [] { throw std::runtime_error("write broke"); },
       internal.c_str(), "zorvek: internal error (write broke); please report it with the command line you used\n"},
      {"not an exception class", false, [] { throw 42; }, internal.c_str(),
       "zorvek: internal error (an exception of unknown type); please report it with the command line you used\n"},
      {"no memory in the serial write", true, [] { throw std::bad_alloc(); },
       "FATAL: Error during program execution [ 7 ]\r\n", "zorvek: error 7: Out of memory\n"},
      {"numbered error with a detail", false,
       [] { throw NumberedError(error::DeviceIoError, "COM1 went away; plug it back in"); },
       "FATAL: Error during program execution [ 57 ]\r\n", "zorvek: COM1 went away; plug it back in\n"},
      {"numbered error whose detail holds outside text", false,
       [] { throw NumberedError(error::DeviceIoError, "COM1 is /tmp/\x1b]0;x\a\n: gone"); },
       "FATAL: Error during program execution [ 57 ]\r\n", "zorvek: COM1 is /tmp/\\x1b]0;x\\x07\\n: gone\n"},
      {"numbered error without a detail", true, [] { throw NumberedError(error::DeviceIoError); },
       "FATAL: Error during program execution [ 57 ]\r\n", "zorvek: error 57: Device I/O error\n"},
  };
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform;
    platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 2, 0), ClockAt(12, 0, 3, 0)};
    bool thrown = false;
    // Throws on the first call only, so that any poll or write made while the run is ending goes
    // through. The flag is set before raise because raise does not return, and it later proves
    // that the hook was reached at all.
    const auto once = [&thrown, &c] {
      if (thrown) return;
      thrown = true;
      c.raise();
    };
    (c.fromWrite ? platform.duringWrite : platform.duringPoll) = once;
    // A write needs a new second, which makes a line due; a key poll needs an input event. The run
    // has no limit, so its count cannot end it before the hook throws.
    platform.events = {c.fromWrite ? RunEvent::NextSecond : RunEvent::Input};
    EXPECT_EQ(RunWith(platform, {"/N-1"}), 1);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(platform.console, c.console);
    EXPECT_EQ(platform.diagnostics, c.diagnostics);
    EXPECT_TRUE(platform.serial.released);
    EXPECT_FALSE(platform.keyboardTaken);
    EXPECT_LT(Position(platform, "release"), Position(platform, "give-keyboard"));
    // Position gives the log's size for a missing event, so the comparison above would also hold
    // if the keyboard were never given back. This one requires the event itself.
    EXPECT_LT(Position(platform, "give-keyboard"), platform.log.size());
  }
}

// The warning stands before the run's line, with the kernel's bound when
// it has one.
TEST(RunZorvek, AClockNotSynchronizedIsWarnedOfWithTheKernelsBound) {
  using namespace std::chrono_literals;
  // The last duration is the bound, written in a unit that suits its size: 16'000'000 us becomes
  // 16 s and 1'500 us becomes 1.5 ms. A synchronized clock gets no warning, though it has a bound
  // too.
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
    ScriptedPlatform platform;
    platform.clockSync = c.sync;
    platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0)};
    // The warning does not stop the run: the line still goes out and the status stays 0.
    EXPECT_EQ(RunWith(platform, {}), 0);
    EXPECT_EQ(platform.serial.wire, " 12.0001\r");
    const std::string expected = c.expectedPart;
    if (expected.empty()) {
      EXPECT_EQ(platform.diagnostics, "");
    } else {
      EXPECT_NE(platform.diagnostics.find(expected), std::string::npos) << platform.diagnostics;
      EXPECT_LT(Position(platform, "stderr"), Position(platform, "write: 12.0001\r"));
    }
  }
}

// One way for a run to end: linesBefore lines are sent first, then comes the input or the stop
// request. Each of these endings gives status 0.
struct InputEndingCase {
  const char* name;
  std::vector<std::string_view> words;
  std::size_t linesBefore;
  std::optional<KeyPoll> key;  // none: a stop request
  std::string wire;
  std::string note;  // empty: nothing on standard error
};

// Only a real end names an input that stays open; a fault in reading says
// that it is one, and why.
TEST(RunZorvek, RedirectedInputThatEndsTheRunIsSaidWithWhatToDo) {
  const std::string remedy =
      "; to run without a keyboard (a script, cron), give it an input that stays open and carries "
      "nothing: tail -f /dev/null | zorvek ...\n";
  // The note gives the limit only where there is one: "1 of 3 lines" under /N3, but "2 lines"
  // under /N-1. The noun follows the limit, so a one-line run says "0 of 1 line". A key or a stop
  // is an ordinary end and gets no note, and neither does a run whose count is reached before its
  // input is looked at.
  const InputEndingCase cases[] = {
      {"end before any line", {"/N3"}, 0, KeyPoll::EndOfInput, "",
       "zorvek: standard input ended after 0 of 3 lines, and its end counts as a key" + remedy},
      {"a byte after one line", {"/N3"}, 1, KeyPoll::InputByte, " 12.0001\r",
       "zorvek: a byte on standard input ended the run after 1 of 3 lines: standard input is not a "
       "terminal, and each of its bytes counts as a key" + remedy},
      {"end without a limit", {"/N-1"}, 2, KeyPoll::EndOfInput, " 12.0001\r 12.0002\r",
       "zorvek: standard input ended after 2 lines, and its end counts as a key" + remedy},
      {"end of a one-line run", {}, 0, KeyPoll::EndOfInput, "",
       "zorvek: standard input ended after 0 of 1 line, and its end counts as a key" + remedy},
      {"a read fault after one line", {"/N3"}, 1, KeyPoll::ReadError, " 12.0001\r",
       "zorvek: standard input could not be read (Is a directory) after 1 of 3 lines, and a fault there "
       "ends the run as its end does; give it an input it can read: the keyboard's terminal, a pipe or "
       "a file\n"},
      {"a key", {"/N3"}, 1, KeyPoll::Key, " 12.0001\r", ""},
      {"a stop", {"/N3"}, 1, std::nullopt, " 12.0001\r", ""},
      {"the count reached first", {"/N1"}, 1, KeyPoll::EndOfInput, " 12.0001\r", ""},
  };
  for (const InputEndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform;
    // Each line's second, and a look just after it that finds no change.
    platform.readings = {ClockAt(12, 0, 0, 50)};
    // With linesBefore at 2 the readings are seconds 0, 1, 1, 2, 2 and the events are two
    // NextSecond, followed below by the one that ends the run.
    for (int line = 1; line <= static_cast<int>(c.linesBefore); ++line) {
      platform.readings.push_back(ClockAt(12, 0, line, 0));
      platform.readings.push_back(ClockAt(12, 0, line, 50));
      platform.events.push_back(RunEvent::NextSecond);
    }
    platform.events.push_back(c.key ? RunEvent::Input : RunEvent::StopRequest);
    if (c.key) platform.keys = {*c.key};
    EXPECT_EQ(RunWith(platform, c.words), 0);
    EXPECT_EQ(platform.serial.wire, c.wire);
    EXPECT_EQ(platform.diagnostics, c.note);
    EXPECT_EQ(platform.console, "");
  }
}

TEST(RunZorvek, TheInputsNoteFollowsTheErasedStatusLine) {
  ScriptedPlatform platform;
  platform.diagnosticsTerminal = true;
  platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0), ClockAt(12, 0, 1, 50)};
  platform.events = {RunEvent::NextSecond, RunEvent::MidSecond, RunEvent::Input};
  platform.keys = {KeyPoll::InputByte};
  EXPECT_EQ(RunWith(platform, {"/N3"}), 0);
  // Three separate writes to standard error: the status line, its erasure (back to the line's
  // start, then clear to its end) and the note. Without the erasure the note would overwrite the
  // status line and could leave its tail standing. The size is asserted because the entries are
  // indexed next.
  ASSERT_EQ(platform.streams.size(), 3u);
  EXPECT_TRUE(platform.streams[0].starts_with("err:\rCOM1 "));
  EXPECT_EQ(platform.streams[1], "err:\r\x1b[K");
  EXPECT_TRUE(platform.streams[2].starts_with("err:zorvek: a byte on standard input ended the run"));
}

// Ignored words are said before anything else; a value apart from its key
// and a device path after the message that rejected them, and before a run
// opens the port. Standard output stays as it was.
struct NoteOrderCase {
  // A command line with the start of each write it should cause, in order. A bare "out:" stands
  // for all console text written in one stretch, and "err:" marks a write to standard error.
  std::vector<std::string_view> words;
  int status;
  std::string consoleStart;
  std::vector<std::string> noteStarts;  // before, after the console's text
  std::vector<std::string> files = {};  // what exists besides
};

TEST(RunZorvek, CommandLineNotesStandBesideTheConsolesText) {
  // Words that start with neither slash nor a known form are ignored and the run goes on, while a
  // path is read as options, so /dev/ttyUSB0 fails as /DEV. Order matters for help: /? before a
  // path gives 0, a path before /? gives 2. Values set apart are shown joined in one note, /N 3 /C
  // 2 as /N3 /C2. The word calc-port gets its note about devices with a file of that name present.
  const NoteOrderCase cases[] = {
      {{"-n", "3", "/C3"}, 2, "Error: Invalid COM\r\n", {"err:zorvek: ignored -n: ", "out:"}},
      {{"/dev/ttyUSB0"}, 2, "Error: Invalid option /DEV\r\n", {"out:", "err:zorvek: /dev/ttyUSB0 is read as options"}},
      {{"-v", "/dev/ttyUSB0", "/?"}, 2, "Error: Invalid option /DEV\r\n",
       {"err:zorvek: ignored -v: ", "out:", "err:zorvek: /dev/ttyUSB0 is read as options"}},
      {{"/?", "/dev/pts/3"}, 0, "ZORVEK V1.0 - ", {"out:", "err:zorvek: /dev/pts/3 is read as options"}},
      {{"--baud", "2400"}, 0, "", {"err:zorvek: ignored --baud: "}},
      {{"/B", "2400"}, 2, "Error: Invalid Baud\r\n",
       {"out:", "err:zorvek: a value goes right after its letter, without a blank: /B2400\n"}},
      {{"/N", "3", "/C", "2"}, 2, "Error: Invalid Count\r\n",
       {"out:", "err:zorvek: a value goes right after its letter, without a blank: /N3 /C2\n"}},
      {{"COM2"}, 0, "", {"err:zorvek: ignored COM2: /C2 chooses COM2; "}},
      {{"-n", "3", "ttyUSB0"}, 0, "", {"err:zorvek: ignored -n: ", "err:zorvek: ignored ttyUSB0: "}},
      {{"calc-port"}, 0, "", {"err:zorvek: calc-port is ignored; a port's device is chosen with "}, {"calc-port"}},
      {{"/home/u/calc-port"}, 2, "Error: Invalid option /HOME\r\n",
       {"out:", "err:zorvek: /home/u/calc-port is read as options; "}, {"/home/u/calc-port"}},
  };
  for (const NoteOrderCase& c : cases) {
    SCOPED_TRACE(c.consoleStart);
    ScriptedPlatform platform;
    platform.readings = {ClockAt(12, 0, 0, 50), ClockAt(12, 0, 1, 0)};
    platform.files = c.files;
    EXPECT_EQ(RunWith(platform, c.words), c.status);
    // An empty consoleStart accepts any text here. The comparison of streams below closes that
    // gap, since those cases list no "out:" and so allow no console write.
    EXPECT_TRUE(platform.console.starts_with(c.consoleStart)) << platform.console;
    // Each note is said before a run takes the port.
    const auto open = std::find(platform.log.begin(), platform.log.end(), "open");
    // When the run never opened the port, open is already the log's end; the search covers nothing
    // and the check holds.
    EXPECT_EQ(std::find(open, platform.log.end(), "stderr"), platform.log.end());
    // Consecutive console writes count as one.
    std::vector<std::string> streams;
    for (const std::string& s : platform.streams) {
      // The console's text is cut down to the bare mark, having been compared above. For example
      // err:A, out:x, out:y, err:B becomes err:A, out:, err:B, so the number of writes a message
      // is split into does not matter.
      if (s.starts_with("out:") && !streams.empty() && streams.back() == "out:") continue;
      streams.push_back(s.starts_with("out:") ? "out:" : s);
    }
    // Asserted, as the loop uses one index for both lists. It also catches a note that no case
    // expects.
    ASSERT_EQ(streams.size(), c.noteStarts.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
      EXPECT_TRUE(streams[i].starts_with(c.noteStarts[i])) << streams[i];
    }
  }
}

}  // namespace
}  // namespace zorvek
