#include <gtest/gtest.h>

#include <ostream>

#include "E2eRun.h"

namespace zorvek::e2e {
namespace {

struct Ending {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<KeyPress> keys;
  bool missingDevice;
  int exitStatus;
  friend void PrintTo(const Ending& test, std::ostream* out) { *out << test.name; }
};

class KeyboardRestored : public ::testing::TestWithParam<Ending> {};

TEST_P(KeyboardRestored, AfterTheRunEnds) {
  const Ending& ending = GetParam();
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith(ending.arguments);
  options.keys = ending.keys;
  if (ending.missingDevice) options.devices[0] = "/nonexistent/zorvek-com1";
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(ending.exitStatus)) << Describe(result);
  EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, result.keyboardBefore));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, KeyboardRestored,
    ::testing::Values(Ending{"Count", {"/N1"}, {}, false, 0}, Ending{"MissingDevice", {}, {}, true, 1}, Ending{"RejectedOption", {"/C3"}, {}, false, 2},
                      Ending{"Help", {"/?"}, {}, false, 0}),
    CaseName<Ending>);

// In the background the keyboard is left alone, so no read can stop the
// tool; a key typed meanwhile stays for the shell and the count ends the run.
TEST(KeyboardInTheBackground, IsNotReadAndTheCountEndsTheRun) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N2"});
  options.background = true;
  // A whole line, so that even the terminal's own line editing would hand it over.
  options.keys = {KeyPress{"q\n", KeyMoment::AtStart}};
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 2);
  EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, result.keyboardBefore));
  EXPECT_EQ(result.keyboardLeftOver, 2);
}

// A key ending is covered below, with the keys a terminal would otherwise eat.

// Keys that a terminal would turn into signals or flow control must reach
// the tool as keys, and the console must still end its lines.
struct ControlKey {
  const char* name;
  std::string bytes;
  int leftOver = 0;  // typeahead behind the key, which stays for the shell
  friend void PrintTo(const ControlKey& test, std::ostream* out) { *out << test.name; }
};

class KeyboardWhileRunning : public ::testing::TestWithParam<ControlKey> {};

TEST_P(KeyboardWhileRunning, TakesControlKeysAsKeys) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.keys = {KeyPress{GetParam().bytes, KeyMoment::AfterLines, 1}};
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 1);
  ASSERT_TRUE(result.keyboardWhileRunning.has_value()) << "the keyboard was never set up";
  const termios& keyboard = *result.keyboardWhileRunning;
  EXPECT_EQ(keyboard.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(keyboard.c_iflag & IXON, 0u);
  EXPECT_NE(keyboard.c_oflag & OPOST, 0u);
  EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, result.keyboardBefore));
  EXPECT_EQ(result.keyboardLeftOver, GetParam().leftOver) << "part of the key was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardWhileRunning,
                         ::testing::Values(ControlKey{"CtrlC", "\x03"}, ControlKey{"CtrlS", "\x13"},
                                           ControlKey{"CtrlZ", "\x1a"}, ControlKey{"CursorUp", "\x1b[A"},
                                           // One character of several bytes is one key.
                                           ControlKey{"EAcute", "\xc3\xa9"},
                                           ControlKey{"EAcuteWithTypeahead", "\xc3\xa9xy", 2},
                                           ControlKey{"AltEAcute", "\x1b\xc3\xa9"}),
                         CaseName<ControlKey>);

// Any terminal on standard input is the keyboard, also one that is not the
// tool's controlling terminal (it has none, as under setsid).
TEST(KeyboardNotControllingTerminal, EndsTheRunWithAKey) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.noControllingTerminal = true;
  options.keys = {KeyPress{"q", KeyMoment::AfterLines, 1}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 1);
  EXPECT_TRUE(result.keyboardWhileRunning.has_value()) << "the keyboard was never set up";
  EXPECT_EQ(result.keyboardLeftOver, 0);
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
