/*
 * Checks what a run writes to standard error when that is a terminal, where a status line is
 * rewritten in place, and when it is a pipe, where none may appear. Each test strips the clock
 * warning from the captured errors, and the terminal tests compare what remains with the expected
 * status text and final erase. The clock expectations follow the state of the machine running the
 * tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

// A status write also ends in ESC [K, but there text stands before it. Only the erase has the CR
// directly in front, so searching for this whole sequence passes over a status.
constexpr std::string_view EraseLine = "\r\x1b[K";

// The clock warning comes first, once, exactly when the machine's clock is
// not synchronized; what follows it is returned.
std::string ExpectClockWarningAsTheMachineIs(const RunResult& result) {
  const bool warned = result.errors.starts_with(ClockWarningStart);
  // Both directions count: a missing warning on an unsynchronized machine fails just as a warning
  // on a synchronized one does.
  EXPECT_EQ(warned, !MachineClockSynchronized()) << VisibleText(result.errors);
  const std::string rest = ErrorsAfterClockWarning(result);
  if (warned) {
    const std::string warning = result.errors.substr(0, result.errors.size() - rest.size());
    EXPECT_NE(warning.find("timedatectl"), std::string::npos) << warning;
    EXPECT_EQ(rest.find(ClockWarningStart), std::string::npos) << "said twice";
  }
  return rest;
}

// Only leading spaces go. The text must hold some other character, since substr throws when given
// npos.
std::string Trimmed(std::string_view text) { return std::string(text.substr(text.find_first_not_of(" "))); }

// One rewrite of the status line: CR, the text, erase to the end of the line.
void ExpectStatusWrite(const std::string& write, const std::string& device, const std::string& sent,
                       std::string_view lastText) {
  const std::string start = "\rCOM1 " + device + " 9600 bit/s | " + sent + " | last " + Trimmed(lastText) + " | ";
  const std::string clock = MachineClockSynchronized() ? "clock synced, est. error " : "clock NOT synchronized";
  EXPECT_TRUE(write.starts_with(start + clock)) << VisibleText(write) << "\nwanted: " << VisibleText(start + clock);
  EXPECT_TRUE(write.ends_with(" | any key stops\x1b[K")) << VisibleText(write);
}

// The status line's writes: each begins with its CR.
std::vector<std::string> Writes(const std::string& errors) {
  std::vector<std::string> writes;
  for (std::size_t start = 0; start < errors.size();) {
    // Searching from start + 1 passes over the write's own CR. CR A CR B thus gives CR A and CR B;
    // for the last one next is npos, and substr cuts the huge count down to what is left.
    const std::size_t next = errors.find('\r', start + 1);
    writes.push_back(errors.substr(start, next - start));
    start = next == std::string::npos ? errors.size() : next;
  }
  return writes;
}

// Each line's status comes before the next line; the last line's would be
// erased at once, so it is not written.
TEST(StatusLine, OnATerminalFollowsEachLineAndIsErasedAtTheEnd) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N3"});
  options.errorsToTerminal = true;
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  EXPECT_EQ(result.console, "");
  ExpectTimeLines(result.Port(1), 3);
  const std::vector<std::string> writes = Writes(ExpectClockWarningAsTheMachineIs(result));
  const auto& lines = result.Port(1).received.Lines();
  // Three lines give two statuses and one erase. Both sizes are asserted first because the loop
  // and the last check index into these vectors.
  ASSERT_EQ(writes.size(), 3u) << VisibleText(result.errors);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    ExpectStatusWrite(writes[i], calculator.SerialPath(1), std::to_string(i + 1) + " of 3 sent",
                      lines[i].Text());
  }
  EXPECT_EQ(writes[2], EraseLine);
  ExpectLeftAsFound(result);
}

TEST(StatusLine, ShowsADeviceNamedWithControlBytesEscaped) {
  char pattern[] = "/tmp/zorvek-e2e-status-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  VirtualCalculator calculator;
  const std::filesystem::path named = dir / "\x1b[2J\n";
  std::filesystem::create_symlink(calculator.SerialPath(1), named);
  RunOptions options = ZorvekWith({"/N2"});
  options.devices[0] = named.string();
  options.errorsToTerminal = true;
  const RunResult result = RunEarlyInSecond(calculator, options);
  // Done before the assertions on the result, since a failed ASSERT returns at once and would
  // leave the directory behind. The link is deleted, not the device it points to.
  std::filesystem::remove_all(dir);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  const std::vector<std::string> writes = Writes(ExpectClockWarningAsTheMachineIs(result));
  ASSERT_EQ(writes.size(), 2u) << VisibleText(result.errors);
  EXPECT_TRUE(writes[0].starts_with("\rCOM1 " + (dir / "\\x1b[2J\\n").string() + " 9600 bit/s | "))
      << VisibleText(writes[0]);
  // The line's own erase is the only escape sequence in it.
  EXPECT_EQ(writes[0].find('\x1b'), writes[0].size() - 3) << VisibleText(writes[0]);
  EXPECT_EQ(writes[1], EraseLine);
}

TEST(StatusLine, NeverWrittenOnAPipe) {
  VirtualCalculator calculator;
  // With two lines, a terminal would get a status after the first, so a run of one line could not
  // show the difference.
  const RunResult result = RunEarlyInSecond(calculator, ZorvekWith({"/N2"}));

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  EXPECT_EQ(result.console, "");
  ExpectTimeLines(result.Port(1), 2);
  EXPECT_EQ(VisibleText(ExpectClockWarningAsTheMachineIs(result)), "");
}

TEST(StatusLine, IsErasedBeforeTheTrapsLineWhichStaysAsItWas) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.errorsToTerminal = true;
  options.farEnds[0].closesAfterLines = 1;
  // The closed line is a new pty after the run.
  const std::string device = calculator.SerialPath(1);
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(VisibleText(result.console), VisibleText(FatalLine(57) + "\r\n"));
  const std::string errors = ExpectClockWarningAsTheMachineIs(result);
  const std::size_t erased = errors.find(EraseLine);
  ASSERT_NE(erased, std::string::npos) << VisibleText(errors);
  ASSERT_EQ(result.Port(1).received.Lines().size(), 1u);
  // With a count of -1 there is no total, so the status reads "1 sent" and not "1 of N sent".
  ExpectStatusWrite(errors.substr(0, erased), device, "1 sent",
                    result.Port(1).received.Lines()[0].Text());
  const std::string explanation = errors.substr(erased + EraseLine.size());
  // The first newline being the last character means the explanation is exactly one line.
  EXPECT_TRUE(explanation.starts_with("zorvek: ") && explanation.find('\n') == explanation.size() - 1)
      << VisibleText(explanation);
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
