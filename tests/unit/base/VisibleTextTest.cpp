/*
 * Runs one table of byte strings through two functions: VisibleText, which turns control bytes,
 * bidirectional controls and malformed UTF-8 into \x escapes, and WithoutTerminalControls, which
 * escapes the controls but lets the tab and other malformed bytes through. A row holds the input
 * and both expected answers, so it shows where the two differ. Both tests also feed the answer
 * back in and expect it unchanged, so an escape must itself be text that its function leaves
 * alone.
 */
#include "base/VisibleText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "CaseNames.h"

namespace zorvek {
namespace {

// `shown` is VisibleText's answer, `echoed` WithoutTerminalControls'.
struct Shown {
  const char* what;
  std::string bytes;
  std::string shown;
  // A byte from 0x80 to 0x9f counts as a control here when it is not part of a well-formed
  // character; other malformed bytes pass. For the overlong e0 80 af, `shown` is three escapes,
  // while `echoed` keeps e0 and af and escapes the 80 alone.
  std::string echoed;
  // GoogleTest finds this by argument-dependent lookup and prints the row's words instead of a
  // dump of the struct's bytes.
  friend void PrintTo(const Shown& c, std::ostream* out) { *out << c.what; }
};

// A literal is split after a hex escape when the next character is a hex digit: without the split,
// the 2 of "2J" would join the \x9b before it. The row that begins with a zero byte gives its
// length, 9, because a string built from a bare pointer would end at that byte.
const Shown Cases[] = {
    {"printable ASCII stays, the backslash too", "/dev/tty USB0 ~!\"#\\", "/dev/tty USB0 ~!\"#\\",
     "/dev/tty USB0 ~!\"#\\"},
    {"empty", "", "", ""},
    {"named controls; an echo keeps the tab", "a\nb\rc\td", "a\\nb\\rc\\td", "a\\nb\\rc\td"},
    {"other C0 controls and DEL", std::string("\x00\x01\x07\x1b[2J\x1f\x7f", 9), "\\x00\\x01\\x07\\x1b[2J\\x1f\\x7f",
     "\\x00\\x01\\x07\\x1b[2J\\x1f\\x7f"},
    {"a title-setting sequence", "\x1b]0;owned\a", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
    {"two-, three- and four-byte characters stay", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
     "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"the first and last characters past the C1 block", "\xc2\xa0\xf4\x8f\xbf\xbf", "\xc2\xa0\xf4\x8f\xbf\xbf",
     "\xc2\xa0\xf4\x8f\xbf\xbf"},
    {"C1 controls: CSI, the first and the last", "\xc2\x9b""2J\xc2\x80\xc2\x9f", "\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f",
     "\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f"},
    {"a lone C1 byte", "\x9b""2J", "\\x9b2J", "\\x9b2J"},
    {"bidirectional overrides, embeddings and isolates", "a\xe2\x80\xae""b\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9",
     "a\\xe2\\x80\\xaeb\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9",
     "a\\xe2\\x80\\xaeb\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
    {"the characters beside the bidirectional controls stay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
     "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
    {"an 8-bit code page's letters, then a control", "\xe4\xf6\xfc\xff\x1b", "\\xe4\\xf6\\xfc\\xff\\x1b",
     "\xe4\xf6\xfc\xff\\x1b"},
    {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf",
     "\\xc0\\xaf\\xc1\\xbf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf", "\xc0\xaf\xc1\xbf\xe0\\x80\xaf\xf0\\x80\\x80\xaf"},
    {"an overlong ESC", "\xc0\x9b", "\\xc0\\x9b", "\xc0\\x9b"},
    {"surrogates", "\xed\xa0\x80\xed\xbf\xbf", "\\xed\\xa0\\x80\\xed\\xbf\\xbf", "\xed\xa0\\x80\xed\xbf\xbf"},
    {"the last character before the surrogates stays", "\xed\x9f\xbf", "\xed\x9f\xbf", "\xed\x9f\xbf"},
    {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", "\\xf4\\x90\\x80\\x80\\xf5\\x80", "\xf4\\x90\\x80\\x80\xf5\\x80"},
    {"bytes that never start a character", "\xfe\xff", "\\xfe\\xff", "\xfe\xff"},
    {"a truncated sequence, then ASCII", "\xe2\x82x", "\\xe2\\x82x", "\xe2\\x82x"},
    {"a truncated sequence at the end", "ab\xf0\x9f\x98", "ab\\xf0\\x9f\\x98", "ab\xf0\\x9f\\x98"},
    {"a truncated sequence, then a whole character", "\xc3\xc3\xa9", "\\xc3\xc3\xa9", "\xc3\xc3\xa9"},
    {"a lone continuation byte", "\x80z", "\\x80z", "\\x80z"},
};

class VisibleTextCase : public ::testing::TestWithParam<Shown> {};

TEST_P(VisibleTextCase, ShowsWhatIsUnsafeAndKeepsTheRest) {
  const std::string shown = VisibleText(GetParam().bytes);
  EXPECT_EQ(shown, GetParam().shown) << GetParam().what;
  // Shown once is shown for good: the result is safe text itself.
  EXPECT_EQ(VisibleText(shown), shown) << GetParam().what;
}

TEST_P(VisibleTextCase, EchoKeepsEveryByteButTheTerminalsControls) {
  const std::string echoed = WithoutTerminalControls(GetParam().bytes);
  EXPECT_EQ(echoed, GetParam().echoed) << GetParam().what;
  EXPECT_EQ(WithoutTerminalControls(echoed), echoed) << GetParam().what;
}

// Test names are made from `what`, and GoogleTest needs them unique within the suite, so two rows
// must not reduce to the same name.
INSTANTIATE_TEST_SUITE_P(Bytes, VisibleTextCase, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<Shown>& test) { return test_support::NameFromWords(test.param.what); });

}  // namespace
}  // namespace zorvek
