// Another program that opens the same port while a run holds it: what it
// does to the line must not change what the calculator receives.
#include <fcntl.h>
#include <linux/tty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "ExpectedTimeText.h"
#include "base/VisibleText.h"
#include "platform/linux/Files.h"

namespace zorvek::e2e {
namespace {

constexpr std::string_view Changed = "another program changed the line settings";

std::size_t Occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Another program on the line's device, as a terminal program or another
// user's script would be, changing its settings. It had the line open
// before the run: while a run holds the port in exclusive mode, a new open
// is root's alone. A pseudo-terminal keeps 8 data bits and no parity
// whatever is asked, so the speed and the output processing are what can
// change on it.
void ChangeSettingsAsAnotherOpener(int openBefore, bool speedToo) {
  termios settings{};
  ASSERT_EQ(tcgetattr(openBefore, &settings), 0);
  settings.c_oflag |= OPOST | OCRNL;
  if (speedToo) {
    cfsetispeed(&settings, B300);
    cfsetospeed(&settings, B300);
  }
  ASSERT_EQ(tcsetattr(openBefore, TCSANOW, &settings), 0);
}

// Changed as the first line arrives, after the run's look that follows
// that line: the next line goes out changed (300 bit/s, its CR sent as LF,
// so it arrives joined to the one after), the run sets the line back right
// after it, and the line after is as the tool set it. Changed again as
// that line arrives (the CR to LF alone), the same once more, with no
// second warning. The run is ended by a key once those settings are read:
// a count would let it give the line back as it found it before a late
// harness had read them.
TEST(SharedLine, SettingsChangedBetweenLinesGoWithOneLineAtMost) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  std::vector<std::string> arrivals;
  std::vector<termios> afterEachChange;  // as the line after the changed one arrived
  options.onLine = [&](int port, const vcalc::ReceivedLine& line) {
    if (port != 1) return;
    arrivals.push_back(line.bytes);
    if (arrivals.size() >= 2) afterEachChange.push_back(calculator.SerialSettings(1));
    if (arrivals.size() <= 2) ChangeSettingsAsAnotherOpener(calculator.SerialSlave(1), arrivals.size() == 1);
  };
  options.stopWanted = [&] { return afterEachChange.size() == 2; };
  const RunResult result = RunEarlyInSecond(calculator, options);

  EXPECT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_EQ(afterEachChange.size(), 2u) << Describe(result);
  for (const termios& seen : afterEachChange) ExpectLineSettings(seen, B9600);
  // Each change went with one line at most, whose CR came as LF (none when
  // a slow run looked after the change).
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_LE(std::count(arrivals[i].begin(), arrivals[i].end(), '\n'), 1) << VisibleText(arrivals[i]);
  }
  EXPECT_EQ(Occurrences(result.errors, Changed), 1u) << result.errors;
  for (const char* named : {"the speed (300 bit/s, not 9600)", "output processing turned on (OPOST OCRNL)",
                            "every carriage return as a line feed"}) {
    EXPECT_NE(result.errors.find(named), std::string::npos) << named << " in " << VisibleText(result.errors);
  }
  // What is given back is what the run found, not what was set meanwhile.
  ExpectLeftAsFound(result);
}

int DisciplineOf(int fd) {
  int discipline = -1;
  return ioctl(fd, TIOCGETD, &discipline) == 0 ? discipline : -1;
}

// N_NULL, as another opener's TIOCSETD attaches it, makes every write fail
// as if the device had gone; the run puts its own back and goes on.
TEST(SharedLine, ALineDisciplineChangedBetweenLinesIsSetBackBeforeTheNext) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N3"});
  bool changed = false;
  std::optional<int> atLaterLine;
  options.onLine = [&](int port, const vcalc::ReceivedLine&) {
    if (port != 1) return;
    // At the next line only: the run still has one to send then, while at
    // the last it may already have given the line back as it found it.
    if (changed) {
      if (!atLaterLine) atLaterLine = DisciplineOf(calculator.SerialSlave(1));
      return;
    }
    // The harness's own descriptor, opened before the run's exclusive mode.
    int discipline = N_NULL;
    changed = ioctl(calculator.SerialSlave(1), TIOCSETD, &discipline) == 0;
  };
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(changed) << "the harness could not change the discipline";
  EXPECT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 3);
  EXPECT_EQ(atLaterLine, N_TTY);
  EXPECT_EQ(Occurrences(result.errors, Changed), 1u) << result.errors;
  EXPECT_NE(result.errors.find("(N_NULL, not N_TTY)"), std::string::npos) << VisibleText(result.errors);
  EXPECT_EQ(DisciplineOf(calculator.SerialSlave(1)), N_TTY);
  ExpectLeftAsFound(result);
}

// Output stopped by another opener (tcflow TCOOFF) before the first line and
// started again just past the second after it: the first line leaves late,
// and the second it outlasted still gets its own line at once.
TEST(SharedLine, AStallPastASecondLosesNoSecond) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N3"});
  const int line = calculator.SerialSlave(1);
  ASSERT_EQ(tcflow(line, TCOOFF), 0);
  vcalc::WaitUntilIntoSecond(std::chrono::milliseconds(100));
  timespec start{};
  clock_gettime(CLOCK_REALTIME, &start);
  // The first line is due at start + 1 s; it is held until past start + 2 s.
  const timespec restart{start.tv_sec + 2, 50'000'000};
  bool restarted = false;
  options.eachPass = [&] {
    if (restarted) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < restart.tv_sec || (now.tv_sec == restart.tv_sec && now.tv_nsec < restart.tv_nsec)) return;
    restarted = tcflow(line, TCOON) == 0;
  };
  const RunResult result = calculator.Run(options);

  EXPECT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_TRUE(restarted);
  const auto& lines = result.Port(1).received.Lines();
  ASSERT_EQ(lines.size(), 3u) << VisibleText(result.Port(1).received.Bytes());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_TRUE(lines[i].Ended());
    const timespec second{start.tv_sec + 1 + static_cast<time_t>(i), 0};
    EXPECT_EQ(lines[i].Text(), vcalc::ExpectedTimeTextAt(second));
  }
  // The second line followed the late first at once, not at the next second.
  EXPECT_EQ(lines[1].firstByte.tv_sec, restart.tv_sec);
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
