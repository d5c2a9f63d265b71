/*
 * Checks how Console lays text out in lines of 80 columns and what it remembers after a failed
 * write. The scripted platform collects the text and can fail from a chosen write on, counted from
 * 0. Console keeps the column between calls, and StandsAtColumn tests it by writing more, so it
 * comes after the checks on the exact text.
 */
#include <gtest/gtest.h>

#include <string>

#include "CmdlineFixture.h"
#include "ScriptedPlatform.h"
#include "base/NumberedError.h"
#include "cmdline/Console.h"

namespace zorvek {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // Gives 0 when the line was written without an error.
  int ErrorOfLine(Console& console, std::string_view text) {
    try {
      console.WriteConsoleLine(text);
    } catch (const NumberedError& e) {
      return e.Number();
    }
    return 0;
  }

  test_support::ScriptedPlatform platform;
};

TEST_F(ConsoleTest, TextAndTheNextWriteShareALineWithNothingBetween) {
  Console console(platform);
  console.WriteConsoleText("FATAL: [");
  console.WriteConsoleText(" 5 ");
  console.WriteConsoleLine("]");
  console.WriteConsoleLine("");
  EXPECT_EQ(platform.console, "FATAL: [ 5 ]\r\n\r\n");
  EXPECT_TRUE(test_support::StandsAtColumn(console, platform, 0)) << platform.console;
}

TEST_F(ConsoleTest, TheScreenIsAskedOnceWhenTheConsoleIsMade) {
  platform.screen = true;
  Console console(platform);
  platform.screen = false;
  console.WriteConsoleLine("a");
  console.WriteConsoleLine("");
  EXPECT_EQ(platform.console, "a\n\n");
}

// The column runs 60, then 80 with the b's, which still fit. The "c" starts a new line at column
// 1, the 79 d's bring it to 80 again, and the "e" moves on once more.
TEST_F(ConsoleTest, ATextLongerThanTheRoomLeftStartsANewLine) {
  Console console(platform);
  const std::string sixty(60, 'a');
  console.WriteConsoleText(sixty);
  console.WriteConsoleText(std::string(20, 'b'));  // exactly the room left
  console.WriteConsoleText("c");
  console.WriteConsoleText(std::string(79, 'd'));
  console.WriteConsoleLine("e");
  EXPECT_EQ(platform.console,
            sixty + std::string(20, 'b') + "\r\nc" + std::string(79, 'd') + "\r\ne\r\n");
}

TEST_F(ConsoleTest, ALongTextFromTheStartOfALineIsWrittenAsItIs) {
  Console console(platform);
  const std::string longText(100, 'x');
  console.WriteConsoleText(longText);
  // Past the width, any further text starts a new line, even an empty one.
  console.WriteConsoleLine("");
  EXPECT_EQ(platform.console, longText + "\r\n\r\n");
}

TEST_F(ConsoleTest, ACutOffTextIsContinuedWhereItStood) {
  Console console(platform);
  console.WriteConsoleText("Error: Invalid option ");
  platform.failConsoleFromWrite = 1;  // the argument itself fails
  EXPECT_EQ(ErrorOfLine(console, "/X"), 57);
  // The next writer (the trap) carries on the half-written line, from
  // where what reached the console ends.
  EXPECT_TRUE(test_support::StandsAtColumn(console, platform, 22)) << platform.console;
  EXPECT_TRUE(platform.console.starts_with("Error: Invalid option ...")) << platform.console;
}

// The text went out as write 0 and its line end failed as write 1, so the column must stay 3.
// Taken as 0, it would let the next text run past the width.
TEST_F(ConsoleTest, AFailedLineEndKeepsTheColumn) {
  Console console(platform);
  platform.failConsoleFromWrite = 1;
  EXPECT_EQ(ErrorOfLine(console, "abc"), 57);
  EXPECT_EQ(platform.console, "abc");
  EXPECT_TRUE(test_support::StandsAtColumn(console, platform, 3)) << platform.console;
}

}  // namespace
}  // namespace zorvek
