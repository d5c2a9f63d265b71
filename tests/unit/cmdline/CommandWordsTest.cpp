/*
 * Runs whole word lists through DecodeCommandWords and checks the notes that explain words the
 * decoder passes over or reads otherwise than meant. RunWords gives the decoder a scripted console
 * and hands back the outcome, the settings and the text written. The note functions are called
 * apart from it: they take the words and return a text, empty when no note is due, so the decoding
 * itself writes nothing about such words. The tables pair word lists with the settings or the note
 * they must give.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ScriptedPlatform.h"
#include "base/RunSettings.h"
#include "cmdline/CommandLine.h"
#include "cmdline/CommandWords.h"
#include "cmdline/Console.h"

namespace zorvek {
namespace {

struct WordsRun {
  CommandLineOutcome outcome;
  RunSettings settings;
  std::string console;
};

// A NumberedError is not caught here, so words that raise one fail the test that ran them.
WordsRun RunWords(std::vector<std::string_view> words, bool screen = false) {
  test_support::ScriptedPlatform platform;
  // Set before the Console is made, because the Console asks about the screen once, while it is
  // constructed.
  platform.screen = screen;
  Console console(platform);
  WordsRun run{};
  run.outcome = DecodeCommandWords(words, console, run.settings);
  run.console = platform.console;
  return run;
}

// The --help text less its environment block, and that block.
struct HelpParts {
  std::string rest;
  std::string environment;
};

// The block runs from its heading through the empty line after it, and the + 2 takes in both line
// feeds. Cutting it there lets the text before and after meet as if the block had not been there.
// Without the heading the whole text is the rest and the environment is empty, which then fails
// the search for the port lines.
HelpParts SplitHelp(const std::string& help) {
  const std::size_t start = help.find("Environment:\n");
  if (start == std::string::npos) return {help, ""};
  const std::size_t end = help.find("\n\n", start) + 2;
  return {help.substr(0, start) + help.substr(end), help.substr(start, end - start)};
}

std::string WithLineFeeds(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    // Removing the carriage return puts the line feed at the same position, so the search can go
    // on from there. A carriage return without a line feed after it stays.
    text.erase(at, 1);
  }
  return text;
}

// Both words must give the text of /? plus a block about the devices. Off the screen /? ends its
// lines with CR LF, so its text is converted before it is compared; the two words end theirs with
// a line feed in both modes.
TEST(CommandWords, HelpAloneIsTheExtendedHelpWithTheDevicesInLinuxLines) {
  const std::string help = WithLineFeeds(RunWords({"/?"}).console);
  ASSERT_TRUE(help.starts_with("ZORVEK V1.0 - "));
  for (const bool screen : {false, true}) {
    for (std::string_view word : {"--help", "-h"}) {
      const WordsRun run = RunWords({word}, screen);
      EXPECT_EQ(run.outcome, CommandLineOutcome::HelpShown) << word;
      EXPECT_EQ(run.console.find('\r'), std::string::npos) << word;
      const HelpParts parts = SplitHelp(run.console);
      EXPECT_EQ(parts.rest, help) << word;
      for (const int port : {1, 2}) {
        // The expected line is built from PortDeviceOf, so a changed variable or default path has
        // to show up in the help too.
        const PortDevice device = PortDeviceOf(port);
        const std::string line = "  " + std::string(device.variable) + "  the device of COM" +
                                 std::to_string(port) + ", " + std::string(device.defaultPath) +
                                 " when not set\n";
        EXPECT_NE(parts.environment.find(line), std::string::npos) << parts.environment;
      }
    }
  }
}

TEST(CommandWords, VersionAloneWritesNameAndVersionInALinuxLine) {
  for (const bool screen : {false, true}) {
    const WordsRun run = RunWords({"--version"}, screen);
    // The version shares the outcome of the help.
    EXPECT_EQ(run.outcome, CommandLineOutcome::HelpShown);
    EXPECT_EQ(run.console, "zorvek 1.0\n");
  }
}

// Anything but the word alone is text outside an argument, as it always was.
struct KeptMeaning {
  std::vector<std::string_view> words;
  std::string port;
  std::int32_t count;
};

// The help and version words count only as the single word, spelled exactly so; even an empty
// second word turns "--help" back into ignored text. A "/" inside such a word still starts an
// argument: "--help/N3" sets the count to 3. Where no option says otherwise, the port stays "1"
// and the count 1.
TEST(CommandWords, AnyOtherCommandLineKeepsItsMeaning) {
  const KeptMeaning cases[] = {
      {{"--help", "/N2"}, "1", 2},  {{"/N2", "--help"}, "1", 2}, {{"--version", "/C2"}, "2", 1},
      {{"-h2"}, "1", 1},            {{"--HELP"}, "1", 1},        {{"-H"}, "1", 1},
      {{"--Version"}, "1", 1},      {{"-help"}, "1", 1},         {{"--help", ""}, "1", 1},
      {{" --help"}, "1", 1},        {{"--help/N3"}, "1", 3},     {{"-h", "-h"}, "1", 1},
      {{"-v"}, "1", 1},             {{"--usage"}, "1", 1},
  };
  for (const KeptMeaning& c : cases) {
    std::string shown;
    for (std::string_view word : c.words) shown.append("[").append(word).append("]");
    const WordsRun run = RunWords(c.words);
    EXPECT_EQ(run.outcome, CommandLineOutcome::Run) << shown;
    EXPECT_EQ(run.settings.PortDigit, c.port) << shown;
    EXPECT_EQ(run.settings.IterationCount, c.count) << shown;
    EXPECT_EQ(run.console, "") << shown;
  }
}

// The words that Linux habit puts outside every argument: what the note names.
struct Habit {
  std::vector<std::string_view> words;
  const char* ignored;  // "" when no note is due
};

// A word is named when it begins with one or two dashes followed by a letter or "?". The name
// stops at the first "/", since an argument begins there: "-n3/N2" gives "-n3". Values in words of
// their own are left out, so "--baud=2400 -c 2" names "--baud=2400 -c". Control bytes are shown
// escaped, and the help and version words get no note when they stand alone.
TEST(CommandWords, LinuxStyleOptionsOutsideTheArgumentsAreNamedAsIgnored) {
  const Habit cases[] = {
      {{"-n", "3"}, "-n"},
      {{"--baud", "2400", "/C2"}, "--baud"},
      {{"-V"}, "-V"},
      {{"-?"}, "-?"},
      {{"-n3/N2"}, "-n3"},
      {{"--baud=2400", "-c", "2"}, "--baud=2400 -c"},
      {{"--device=/dev/ttyUSB0"}, "--device="},
      {{"--help", "/N2"}, "--help"},
      {{"-h", "-h"}, "-h -h"},
      {{"-n\x1b[2J"}, "-n\\x1b[2J"},
      {{"/N3"}, ""},
      {{"-1"}, ""},
      {{"--"}, ""},
      {{"-"}, ""},
      {{"--2"}, ""},
      {{" -n"}, ""},
      {{"x-n"}, ""},
      {{"/N-1"}, ""},
      {{"--help"}, ""},
      {{"-h"}, ""},
      {{"--version"}, ""},
  };
  for (const Habit& c : cases) {
    std::string shown;
    for (std::string_view word : c.words) shown.append("[").append(word).append("]");
    const std::string note = IgnoredOptionsNote(c.words);
    // An empty name expects no note at all, so the checks on its wording must be skipped.
    if (*c.ignored == '\0') {
      EXPECT_EQ(note, "") << shown;
      continue;
    }
    EXPECT_TRUE(note.starts_with("zorvek: ignored " + std::string(c.ignored) + ": ")) << shown << note;
    EXPECT_NE(note.find("begin with \"/\", as in /N3"), std::string::npos) << note;
    EXPECT_NE(note.find("zorvek --help"), std::string::npos) << note;
    // The first line feed is also the last character, so the note is exactly one line.
    EXPECT_EQ(note.find('\n'), note.size() - 1) << note;
  }
}

// How a port's device is chosen, with `path` as the example.
std::string DeviceChoice(const std::string& path) {
  return "a port's device is chosen with ZORVEK_COM1 (COM1) or ZORVEK_COM2 (COM2, /C2), as in ZORVEK_COM1=" + path +
         " zorvek\n";
}

// Words and the note each gets; "" when none is due. Only "calc-port",
// "./calc-port" and "/home/u/calc-port" exist here, and "ttyUSB0" beside
// them.
struct WordsNote {
  std::vector<std::string_view> words;
  std::string note;
};

// Stands in for the file system, so the result does not depend on the machine. It compares the
// path as written, without resolving it: "./calc-port" and "calc-port" are separate entries.
bool NamesFile(std::string_view path) {
  for (std::string_view file : {"calc-port", "./calc-port", "/home/u/calc-port", "ttyUSB0"}) {
    if (path == file) return true;
  }
  return false;
}

std::string Shown(const std::vector<std::string_view>& words) {
  // The brackets keep an empty word, or a blank inside a word, visible in a failure message.
  std::string shown;
  for (std::string_view word : words) shown.append("[").append(word).append("]");
  return shown;
}

// A word beginning with "/dev/", in lower case, gets the note without being looked up: NamesFile
// does not know /dev/ttyUSB0. Elsewhere the path must name a file, so /home/u/other-port gets
// none. A path with a "/" is said to be read as options, because its slashes start arguments;
// "calc-port" has none and is said to be ignored.
TEST(CommandWords, ADevicePathIsAnsweredWithThePortsVariables) {
  const WordsNote cases[] = {
      {{"/dev/ttyUSB0"}, "zorvek: /dev/ttyUSB0 is read as options; " + DeviceChoice("/dev/ttyUSB0")},
      {{"/N3", "/dev/serial/by-id/usb-x-port0"},
       "zorvek: /dev/serial/by-id/usb-x-port0 is read as options; " + DeviceChoice("/dev/serial/by-id/usb-x-port0")},
      {{"/dev/tty\x1b]0;x\x07"}, "zorvek: /dev/tty\\x1b]0;x\\x07 is read as options; " +
                                      DeviceChoice("/dev/tty\\x1b]0;x\\x07")},
      // Outside /dev, a path that names a file: a link socat made, say.
      {{"/home/u/calc-port"}, "zorvek: /home/u/calc-port is read as options; " + DeviceChoice("/home/u/calc-port")},
      {{"/N2", "./calc-port"}, "zorvek: ./calc-port is read as options; " + DeviceChoice("./calc-port")},
      {{"calc-port", "/N2"}, "zorvek: calc-port is ignored; " + DeviceChoice("calc-port")},
      // A port's name has a note of its own.
      {{"ttyUSB0"}, ""},
      {{"/home/u/other-port"}, ""},
      {{"/N3"}, ""},
      {{"/devices"}, ""},
      {{"/DEV/ttyUSB0"}, ""},
      {{"dev/ttyUSB0"}, ""},
      {{"-d/dev/ttyUSB0"}, ""},
  };
  for (const WordsNote& c : cases) EXPECT_EQ(DevicePathNote(c.words, NamesFile), c.note) << Shown(c.words);
}

// COM is matched in either case, but tty in lower case only. The name is echoed as typed and ends
// at a "/", so "Com1/N3" names "Com1", while a colon after the number is accepted and echoed. COM1
// and COM2 are answered with their own option, and COM3 with both. A tty name becomes the example
// path, as in ttyACM1 giving /dev/ttyACM1.
TEST(CommandWords, APortsNameOutsideTheArgumentsSaysHowPortAndDeviceAreChosen) {
  const std::string com2 = "zorvek: ignored COM2: /C2 chooses COM2; " + DeviceChoice("/dev/ttyUSB0");
  const WordsNote cases[] = {
      {{"COM2"}, com2},
      {{"com2"}, "zorvek: ignored com2: /C2 chooses COM2; " + DeviceChoice("/dev/ttyUSB0")},
      {{"/B2400", "COM2:"}, "zorvek: ignored COM2:: /C2 chooses COM2; " + DeviceChoice("/dev/ttyUSB0")},
      {{"Com1/N3"}, "zorvek: ignored Com1: /C1 chooses COM1; " + DeviceChoice("/dev/ttyUSB0")},
      {{"COM3"}, "zorvek: ignored COM3: /C1 or /C2 chooses the port; " + DeviceChoice("/dev/ttyUSB0")},
      {{"ttyUSB0"}, "zorvek: ignored ttyUSB0: " + DeviceChoice("/dev/ttyUSB0")},
      {{"/N2", "ttyACM1"}, "zorvek: ignored ttyACM1: " + DeviceChoice("/dev/ttyACM1")},
      {{"COM"}, ""},
      {{"COMX"}, ""},
      {{"COM2X"}, ""},
      {{"computer"}, ""},
      {{"tty"}, ""},
      {{"tty-x"}, ""},
      {{"TTYUSB0"}, ""},
      {{"/COM2"}, ""},
      {{"/C2"}, ""},
  };
  for (const WordsNote& c : cases) EXPECT_EQ(PortNameNote(c.words), c.note) << Shown(c.words);
}

// A note is due when /B, /C or /N stands without a value and the next text could begin a number: a
// digit, a sign or point before one, or "&H". Empty words between them are passed over. In "/B",
// "1200/N", "5" the "/" ends the first value and starts the next key, which gives "/B1200 /N5".
// Letters are shown upper-cased, as the decoder would see them.
TEST(CommandWords, AValueApartFromItsKeyIsShownJoined) {
  const std::string lead = "zorvek: a value goes right after its letter, without a blank: ";
  const WordsNote cases[] = {
      {{"/B", "2400"}, lead + "/B2400\n"},
      {{"/c", "2"}, lead + "/C2\n"},
      {{"/N", "-1"}, lead + "/N-1\n"},
      {{"/N 3"}, lead + "/N3\n"},
      {{"/N", "", "3"}, lead + "/N3\n"},
      {{"/C2", "/B", "1200/N", "5"}, lead + "/B1200 /N5\n"},
      {{"/N", "&HFFFF"}, lead + "/N&HFFFF\n"},
      {{"/N", ".5"}, lead + "/N.5\n"},
      {{"/N", "3x"}, lead + "/N3X\n"},
      {{"/N", "\x1b"}, ""},
      {{"/N", "3\x1b"}, lead + "/N3\\x1b\n"},
      {{"/B2400"}, ""},
      {{"/B"}, ""},
      {{"/B", "fast"}, ""},
      {{"/N", "-"}, ""},
      {{"/X", "2"}, ""},
      {{"/BB", "2"}, ""},
      {{"-n", "3"}, ""},
  };
  for (const WordsNote& c : cases) EXPECT_EQ(SeparatedValueNote(c.words), c.note) << Shown(c.words);
}

}  // namespace
}  // namespace zorvek
