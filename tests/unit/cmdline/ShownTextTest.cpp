/*
 * Checks that ShownText turns bytes below 0x20 and 0x7f into \x with two lower-case hex digits,
 * leaving backslashes and UTF-8 alone.
 */
#include "cmdline/ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvek {
namespace {

TEST(ShownText, ControlBytesAndDeleteBecomeEscapesEverythingElseStays) {
  // The NUL row gives its length, or "b" would be lost.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"", ""},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\r\n\t", "\\x1b[2J\\x0d\\x0a\\x09"},
      {"\x1f \x7f~", "\\x1f \\x7f~"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\\b", "a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace zorvek
