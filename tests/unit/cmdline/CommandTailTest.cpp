/*
 * Checks the two steps that turn words into options: FetchCommandTail joins the words into one
 * upper-cased tail, and SplitCommandTail cuts such a tail at its slashes into stored arguments.
 * The split reports through fill how many entries of the array count, so the tests read the array
 * up to that number.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "CaseNames.h"
#include "cmdline/CommandLine.h"

namespace zorvek {
namespace {

std::string Fetch(std::vector<std::string_view> words) { return FetchCommandTail(words); }

TEST(FetchCommandTail, JoinsWordsAndAppliesTheToolsOwnChanges) {
  EXPECT_EQ(Fetch({}), "");
  EXPECT_EQ(Fetch({"/c2", "/b2400", "/n-1"}), "/C2 /B2400 /N-1");
  // Quoting keeps blanks inside and at the end of a word.
  EXPECT_EQ(Fetch({"  /c2 "}), "/C2 ");
  EXPECT_EQ(Fetch({"", "/x"}), "/X");
  // Only blanks are removed at the front; a tab stays.
  EXPECT_EQ(Fetch({"\t/n5"}), "\t/N5");
  // Only a to z change; bytes from 128 up and other characters stay.
  EXPECT_EQ(Fetch({"/x\xe4\xc3z{~"}), "/X\xe4\xc3Z{~");
  EXPECT_EQ(Fetch({"/c2\r/b1200"}), "/C2");
  // The length 7 carries the view past the NUL, where a view built from the literal alone would
  // end. The NUL then ends the tail as the carriage return does.
  EXPECT_EQ(Fetch({std::string_view("/c1\0/c2", 7)}), "/C1");
  EXPECT_EQ(Fetch({"   \r/c2"}), "");
}

TEST(FetchCommandTail, KeepsEveryCharacterOfALongTail) {
  const std::string word(300, 'a');
  EXPECT_EQ(Fetch({word}), std::string(300, 'A'));
}

struct SplitCase {
  std::string tail;
  std::vector<std::string> stored;
};

class SplitCommandTailTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandTailTable, StoresTheArgumentsInOrder) {
  OptionArgs args;
  std::int16_t fill = 7;  // reset by the split
  ASSERT_EQ(SplitCommandTail(GetParam().tail, fill, args), SplitOutcome::Stored);
  std::vector<std::string> stored(args.begin(), args.begin() + fill);
  EXPECT_EQ(stored, GetParam().stored);
}

// A blank or a "/" ends the argument before it, but as the last character of the tail it is kept:
// "/C2 " stores "/C2 ", while "/C2  " stores "/C2". A last "/" outside an argument starts none, so
// "/A /B /C /D /" still counts four.
INSTANTIATE_TEST_SUITE_P(
    Tails, SplitCommandTailTable,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"/C2 /B2400 /N5", {"/C2", "/B2400", "/N5"}},
                      SplitCase{"/C2/B2400", {"/C2", "/B2400"}}, SplitCase{"X /C2 Y", {"/C2"}},
                      SplitCase{"/C2 ", {"/C2 "}}, SplitCase{"/C2  ", {"/C2"}}, SplitCase{"/", {}},
                      SplitCase{"/C2 /", {"/C2"}}, SplitCase{"/C2/", {"/C2/"}},
                      SplitCase{"//", {"//"}}, SplitCase{"//C2", {"/", "/C2"}},
                      SplitCase{"/ /C2", {"/", "/C2"}}, SplitCase{"/C2 / ", {"/C2", "/ "}},
                      SplitCase{"/C1\t/B2400", {"/C1\t", "/B2400"}}, SplitCase{"\t/N5", {"/N5"}},
                      SplitCase{"/A /B /C /D", {"/A", "/B", "/C", "/D"}},
                      SplitCase{"/A /B /C /D /", {"/A", "/B", "/C", "/D"}},
                      SplitCase{"///", {"/", "//"}}),
    test_support::NamedByText<&SplitCase::tail>());

TEST(SplitCommandTail, AFifthArgumentIsTooManyAndStopsTheSplit) {
  OptionArgs args;
  std::int16_t fill = 0;
  EXPECT_EQ(SplitCommandTail("/A /B /C /D /E /F", fill, args),
            SplitOutcome::TooManyArguments);
  // The four arguments before the excess one stay stored, and fill stops at the limit without
  // counting the fifth.
  EXPECT_EQ(fill, MaxOptionArgs);
  EXPECT_EQ(args[3], "/D");
}

}  // namespace
}  // namespace zorvek
