#include "platform/linux/LinuxKeyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "Pty.h"

namespace zorvek::linux_platform {
namespace {

// Typed on the terminal in one write, as a terminal sends one key.
void Type(const vcalc::Pty& terminal, const std::string& bytes) {
  ASSERT_EQ(::write(terminal.Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  pollfd arrived{terminal.Slave(), POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, -1), 1);
}

// What is still queued for whoever reads the terminal next.
std::string Pending(const vcalc::Pty& terminal) {
  std::string bytes;
  pollfd queued{terminal.Slave(), POLLIN, 0};
  char byte = 0;
  while (::poll(&queued, 1, 0) == 1 && ::read(terminal.Slave(), &byte, 1) == 1) bytes += byte;
  return bytes;
}

struct Key {
  const char* name;
  std::string bytes;
  friend void PrintTo(const Key& test, std::ostream* out) { *out << test.name; }
};

class OneKey : public ::testing::TestWithParam<Key> {};

// A key is taken whole and nothing behind it: the typeahead stays queued.
// The terminal is not this process's controlling one, which makes it no
// less the keyboard.
TEST_P(OneKey, IsTakenWholeAndTheTypeaheadStays) {
  const vcalc::Pty terminal;
  LinuxKeyboard keyboard(terminal.Slave());
  keyboard.TakeOver();
  ASSERT_EQ(keyboard.WaitDescriptor(), terminal.Slave()) << "the terminal was not taken as the keyboard";
  const std::string typeahead = GetParam().bytes == "\x1b" ? "" : "z";
  Type(terminal, GetParam().bytes + typeahead);

  EXPECT_EQ(keyboard.Poll(), KeyPoll::Key);
  EXPECT_EQ(Pending(terminal), typeahead);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OneKey,
    ::testing::Values(Key{"Letter", "q"}, Key{"CtrlC", "\x03"}, Key{"EAcute", "\xc3\xa9"},
                      Key{"Euro", "\xe2\x82\xac"}, Key{"Emoji", "\xf0\x9f\x98\x80"}, Key{"CursorUp", "\x1b[A"},
                      Key{"CtrlCursorUp", "\x1b[1;5A"}, Key{"F5", "\x1b[15~"},
                      Key{"CursorUpInApplicationMode", "\x1bOA"}, Key{"F1", "\x1bOP"},
                      Key{"F1OfTheLinuxConsole", "\x1b[[A"}, Key{"AltX", "\x1bx"},
                      Key{"AltEAcute", "\x1b\xc3\xa9"}, Key{"AltCursorUp", "\x1b\x1b[A"},
                      Key{"EscapeAlone", "\x1b"}),
    [](const ::testing::TestParamInfo<Key>& test) { return std::string(test.param.name); });

TEST(Keyboard, GivenBackAsFoundAndNoLongerRead) {
  const vcalc::Pty terminal;
  const termios found = terminal.Settings();
  LinuxKeyboard keyboard(terminal.Slave());
  keyboard.TakeOver();
  ASSERT_FALSE(vcalc::SameSettings(terminal.Settings(), found));
  EXPECT_EQ(keyboard.Poll(), KeyPoll::NoKey);

  keyboard.GiveBack();
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), found));
  EXPECT_EQ(keyboard.WaitDescriptor(), -1);
  Type(terminal, "q\n");
  EXPECT_EQ(keyboard.Poll(), KeyPoll::NoKey);
}

}  // namespace
}  // namespace zorvek::linux_platform
