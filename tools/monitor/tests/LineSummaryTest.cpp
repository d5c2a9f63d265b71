/*
 * Feeds time lines with known arrival times through judging, formatting, the collapsing of empty
 * lines and summing, and compares verdicts, printed text and figures with exact values. Lines
 * enter in two ways: LocalAt1345_12 gives CheckLine an arrival time to judge raw text against,
 * while LineAt fills in a CheckedLine directly, so that a summary can be tried with a chosen
 * second, offset and verdict. LineShow and LineSummary carry state from one line to the next, so
 * the order in which a test feeds them is part of what it checks.
 */
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CheckedLine.h"
#include "LineSummary.h"
#include "MonitorOutput.h"

namespace zorvek::monitor {
namespace {

using vcalc::OffsetCounts;

// Today at 13:45:12 local time, `milliseconds` into the second.
timespec LocalAt1345_12(long milliseconds) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 12;
  // The daylight saving flag copied from the present moment may not hold at 13:45 on a day the
  // clocks change. With -1, mktime works it out and the hour stays 13.
  local.tm_isdst = -1;
  return timespec{mktime(&local), milliseconds * 1000000};
}

// Keeps the two forms of the offset in step: 0.25 ms also gives an arrival 250000 ns into the
// second. Offsets must stay below 1000 ms, or the nanoseconds would overflow into the next second.
CheckedLine LineAt(time_t second, double offsetMs, Verdict verdict = Verdict::Ok) {
  CheckedLine line;
  line.arrival = timespec{second, static_cast<long>(offsetMs * 1e6)};
  line.offsetMs = offsetMs;
  line.verdict = verdict;
  return line;
}

TEST(CheckLine, JudgesTheTextAgainstTheSecondItArrivedIn) {
  const CheckedLine right = CheckLine({" 13.4512\r", LocalAt1345_12(2)});
  EXPECT_EQ(right.verdict, Verdict::Ok);
  EXPECT_DOUBLE_EQ(right.offsetMs, 2.0);

  // There is no grace at the boundary: at 0 ms into second 12, the text for second 11 is already
  // wrong. The expected text is held without its CR.
  const CheckedLine late = CheckLine({" 13.4511\r", LocalAt1345_12(0)});
  EXPECT_EQ(late.verdict, Verdict::WrongSecond);
  EXPECT_EQ(late.expected, " 13.4512");

  // The first and fourth of these are both ten bytes, yet get different verdicts: a text whose
  // last byte is not CR is Unended, and only one that ends properly is TooLong. The cut line below
  // has no CR either, but its flag makes it TooLong.
  EXPECT_EQ(CheckLine({" 13.4512\r\n", LocalAt1345_12(0)}).verdict, Verdict::Unended);
  EXPECT_EQ(CheckLine({" 13.4512", LocalAt1345_12(0)}).verdict, Verdict::Unended);
  EXPECT_EQ(CheckLine({"13.4512\r", LocalAt1345_12(0)}).verdict, Verdict::WrongSecond);
  EXPECT_EQ(CheckLine({"\n 13.4512\r", LocalAt1345_12(0)}).verdict, Verdict::TooLong);
  const CheckedLine cut = CheckLine({std::string(64, 'x'), LocalAt1345_12(0), true});
  EXPECT_EQ(cut.verdict, Verdict::TooLong);
  EXPECT_TRUE(cut.cut);
}

TEST(FormatLine, ShowsTimeOffsetVisibleTextAndVerdict) {
  const std::string right = FormatLine("COM1", CheckLine({" 13.4512\r", LocalAt1345_12(2)}));
  EXPECT_EQ(right, "COM1  13:45:12.002000  +  2.000 ms  \" 13.4512\\r\"  ok\n");
  const std::string wrong = FormatLine({}, CheckLine({" 13.4511\r", LocalAt1345_12(999)}));
  EXPECT_EQ(wrong, "13:45:12.999000  +999.000 ms  \" 13.4511\\r\"  WRONG second, expected \" 13.4512\"\n");
  // The escape byte counts as one of the 64 bytes received, though it is printed as four
  // characters.
  const std::string cut = FormatLine({}, CheckLine({"\x1b" + std::string(63, 'x'), LocalAt1345_12(1), true}));
  EXPECT_EQ(cut, "13:45:12.001000  +  1.000 ms  \"\\x1b" + std::string(63, 'x') +
                     "\"  WRONG: longer than any time line, cut after 64 bytes\n");
  const std::string crlf = FormatLine({}, CheckLine({"\n 13.4512\r", LocalAt1345_12(1)}));
  EXPECT_TRUE(crlf.ends_with("\"\\n 13.4512\\r\"  WRONG: longer than any time line\n")) << crlf;
}

// A flood of bare CRs: the first empty line shows, then one count for each
// second the rest arrive in, and the rest when a line with text comes.
TEST(LineShow, CountsAFloodOfEmptyLinesOncePerSecond) {
  LineShow shown("COM1");
  const timespec start = LocalAt1345_12(1);
  const auto empty = [&](long ms) {
    // Milliseconds count from the whole second 13:45:12, not from the start's own 1 ms. They are
    // split because the nanosecond field must stay below one second: 2300 becomes 2 s and
    // 300000000 ns.
    return CheckLine({"\r", timespec{start.tv_sec + ms / 1000, (ms % 1000) * 1000000}});
  };
  EXPECT_EQ(shown.Next(empty(1)), FormatLine("COM1", empty(1)));
  std::string out;
  // The line that opens a new second is counted in the report it triggers: 2 to 1000 ms makes 999
  // lines, 1001 to 2000 makes 1000. The 499 lines from 2001 to 2499 stay pending.
  for (long ms = 2; ms < 2500; ++ms) out += shown.Next(empty(ms));
  EXPECT_EQ(out,
            "COM1  13:45:13.000000  999 more empty lines (\"\\r\"), each WRONG\n"
            "COM1  13:45:14.000000  1000 more empty lines (\"\\r\"), each WRONG\n");
  // The text arrives at 14.600, but the pending count is stamped with the last empty line, 14.499,
  // and comes out ahead of the text in the same string.
  const CheckedLine text = CheckLine({" 13.4514\r", timespec{start.tv_sec + 2, 600000000}});
  EXPECT_EQ(shown.Next(text), "COM1  13:45:14.499000  499 more empty lines (\"\\r\"), each WRONG\n" +
                                  FormatLine("COM1", text));
  // A new run of them starts as the first did; the end says what is left.
  EXPECT_EQ(shown.Next(empty(2700)), FormatLine("COM1", empty(2700)));
  EXPECT_EQ(shown.Next(empty(2701)), "");
  EXPECT_EQ(shown.Flush(), "COM1  13:45:14.701000  1 more empty line (\"\\r\"), each WRONG\n");
  EXPECT_EQ(shown.Flush(), "");
}

struct SecondsCase {
  std::vector<time_t> seconds;
  std::size_t skipped;
  std::size_t doubled;
  std::size_t runs = 1;
};

// The step between neighbouring arrivals decides: 0 is a doubled second, 1 is normal, 2 to 5 skips
// one less than the step, and 6 or more opens a new run. So 101, 105, 107 skips 3 and then 1. A
// step backwards counts as none of these.
TEST(LineSummary, CountsSkippedAndDoubledSecondsFromArrivals) {
  const std::vector<SecondsCase> cases = {
      {{100}, 0, 0},
      {{100, 101, 102, 103}, 0, 0},
      {{100, 103}, 2, 0},
      {{100, 101, 105, 107}, 4, 0},
      {{100, 100, 101}, 0, 1},
      {{100, 100, 100}, 0, 2},
      {{100, 100, 102}, 1, 1},
      {{100, 90, 91}, 0, 0},  // clock stepped back
      // More than a few quiet seconds: the next run, not skipped seconds.
      {{100, 105}, 4, 0},
      {{100, 106}, 0, 0, 2},
      {{100, 101, 103, 160, 161, 161, 400}, 1, 1, 3},
  };
  for (const SecondsCase& sequence : cases) {
    LineSummary summary;
    for (const time_t second : sequence.seconds) summary.Add(LineAt(second, 0.5));
    const std::string which = std::to_string(sequence.seconds.size()) + " lines from " + std::to_string(sequence.seconds[0]);
    EXPECT_EQ(summary.Lines(), sequence.seconds.size());
    EXPECT_EQ(summary.Skipped(), sequence.skipped) << which;
    EXPECT_EQ(summary.Doubled(), sequence.doubled) << which;
    EXPECT_EQ(summary.Runs(), sequence.runs) << which;
  }
}

TEST(LineSummary, CountsEveryLineThatIsNotRight) {
  LineSummary summary;
  summary.Add(LineAt(1, 0.1));
  summary.Add(LineAt(2, 0.1, Verdict::WrongSecond));
  summary.Add(LineAt(3, 0.1, Verdict::Unended));
  summary.Add(LineAt(4, 0.1));
  EXPECT_EQ(summary.Wrong(), 2u);
}

TEST(LineSummary, OffsetSpreadByNearestRank) {
  LineSummary summary;
  EXPECT_FALSE(summary.Offsets().has_value());
  // Out of order on purpose: 1..100 ms shuffled by a stride coprime to 100.
  for (int i = 0; i < 100; ++i) summary.Add(LineAt(i, static_cast<double>((i * 37) % 100 + 1)));
  // Nearest rank takes the value at position ceil(fraction * count), so p90 of 1 to 100 is the
  // 90th value, 90. The spread may be dereferenced only because lines were added; an empty summary
  // has none.
  const OffsetSpread spread = *summary.Offsets();
  EXPECT_DOUBLE_EQ(spread.median, 50);
  EXPECT_DOUBLE_EQ(spread.p90, 90);
  EXPECT_DOUBLE_EQ(spread.p99, 99);
  EXPECT_DOUBLE_EQ(spread.max, 100);
}

double PercentileOf(const std::vector<double>& offsets, double fraction) {
  OffsetCounts counts;
  for (const double ms : offsets) counts.Add(ms);
  return counts.Percentile(fraction);
}

// The result is a value from the sample, never one interpolated between two. For {1, 2}, 0.5 gives
// rank 1 and so 1, not 1.5, while 0.9 gives ceil(1.8) = 2.
TEST(Percentile, SmallSamples) {
  EXPECT_DOUBLE_EQ(PercentileOf({7}, 0.5), 7);
  EXPECT_DOUBLE_EQ(PercentileOf({7}, 0.99), 7);
  EXPECT_DOUBLE_EQ(PercentileOf({1, 2}, 0.5), 1);
  EXPECT_DOUBLE_EQ(PercentileOf({1, 2}, 0.9), 2);
  EXPECT_DOUBLE_EQ(PercentileOf({1, 2, 3}, 0.5), 2);
  EXPECT_DOUBLE_EQ(PercentileOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.9), 9);
  EXPECT_DOUBLE_EQ(PercentileOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.99), 10);
  EXPECT_DOUBLE_EQ(PercentileOf({3, 1, 2}, 1.0), 3);
}

std::string Shown(double ms) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.3f", ms);
  return text;
}

// Nanosecond offsets, as CheckLine makes them: the counts give each figure
// as keeping and sorting every offset would have, to the digit shown, the
// halfway offsets and both ends of the second included.
TEST(Percentile, CountsShowTheFiguresOfEveryOffsetKept) {
  std::vector<double> offsets;
  std::uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned arithmetic wraps by definition, so the fixed seed yields the same offsets on each
    // run.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Every seventh offset is a multiple of 500 ns below 1 ms, which often falls halfway between
    // two printed values: 1500 ns is 0.0015 ms. The others range over the whole second.
    const long ns = i % 7 == 0 ? static_cast<long>(state >> 40) % 2000 * 500 : static_cast<long>(state >> 34) % 1000000000;
    offsets.push_back(static_cast<double>(ns) / 1e6);
  }
  offsets.push_back(0.0);
  offsets.push_back(999999999 / 1e6);
  OffsetCounts counts;
  for (const double ms : offsets) counts.Add(ms);
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  for (const double fraction : {0.001, 0.5, 0.9, 0.99, 1.0}) {
    // The small subtraction keeps a product that floating point leaves just above a whole number
    // from being rounded up to the next rank. Ranks start at 1, hence the minus one in the index.
    const double rank = std::ceil(fraction * static_cast<double>(sorted.size()) - 1e-9);
    const double kept = sorted[static_cast<std::size_t>(rank) - 1];
    EXPECT_EQ(Shown(counts.Percentile(fraction)), Shown(kept)) << fraction;
  }
}

// However many lines, the counters held stay those of the milliseconds the
// offsets fall in: a run of months holds no more than a run of minutes.
TEST(LineSummary, HoldsAFixedStoreHoweverManyLines) {
  LineSummary summary;
  for (int i = 0; i < 3000; ++i) summary.Add(LineAt(i, 20 + i / 1000.0));
  const std::size_t held = summary.Counts().CountersHeld();
  // These lines repeat the 3000 offsets already seen, 20.000 to 22.999 ms in steps of 0.001, so no
  // new counter may appear.
  for (int i = 0; i < 1000000; ++i) summary.Add(LineAt(3000 + i, 20 + (i % 3000) / 1000.0));
  EXPECT_EQ(summary.Counts().CountersHeld(), held);
  EXPECT_EQ(summary.Lines(), 1003000u);
  // Even offsets all over the second stay within the one fixed bound.
  for (int i = 0; i < 1000; ++i) summary.Add(LineAt(i, i));
  EXPECT_LE(summary.Counts().CountersHeld(), 1001u + 1001u * 1000u);
}

TEST(FormatSummary, GivesTheSpreadAndTheCounts) {
  LineSummary summary;
  summary.Add(LineAt(10, 0.25));
  summary.Add(LineAt(10, 0.75, Verdict::WrongSecond));
  summary.Add(LineAt(13, 1.5));
  // With three lines the median has rank ceil(1.5) = 2, or 0.750, and p90 has rank 3. The second
  // line at 10 is the doubled second; 11 and 12 are the skipped ones.
  EXPECT_EQ(FormatSummary("COM2", summary),
            "COM2  summary: 3 lines\n"
            "  offset after the second: median 0.750 ms, p90 1.500 ms, p99 1.500 ms, max 1.500 ms\n"
            "  wrong seconds: 1, skipped seconds: 2, doubled seconds: 1\n");
  // Without lines there are no offsets, so the offset row is left out rather than filled with
  // zeros.
  EXPECT_EQ(FormatSummary({}, LineSummary{}), "summary: 0 lines\n  wrong seconds: 0, skipped seconds: 0, doubled seconds: 0\n");
  summary.Add(LineAt(60, 0.25));
  EXPECT_TRUE(FormatSummary({}, summary).starts_with("summary: 4 lines in 2 runs\n")) << FormatSummary({}, summary);
}

TEST(FormatSummary, CountsReadWell) {
  EXPECT_EQ(LineCount(0), "0 lines");
  EXPECT_EQ(LineCount(1), "1 line");
  EXPECT_EQ(LineCount(2), "2 lines");
  LineSummary one;
  one.Add(LineAt(10, 0.25));
  // The 22 characters include the newline, which proves that neither a plural nor a count of runs
  // follows.
  EXPECT_EQ(FormatSummary("COM1", one).substr(0, 22), "COM1  summary: 1 line\n");
}

}  // namespace
}  // namespace zorvek::monitor
