// Another program that opens the same port while a run holds it: what it
// does to the line must not change what the calculator receives.
#include <fcntl.h>
#include <linux/tty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eRun.h"
#include "ExpectedTimeText.h"
#include "base/VisibleText.h"
#include "platform/linux/Files.h"

namespace zorvek::e2e {
namespace {

using linux_platform::OwnedDescriptor;

constexpr std::string_view Changed = "another program changed the line settings";

std::size_t Occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A second opener of the line's device, as a terminal program or another
// user's script would be, changing its settings and closing again.
// A pseudo-terminal keeps 8 data bits and no parity whatever is asked, so
// the speed and the output processing are what can change on it.
void ChangeSettingsAsAnotherOpener(const std::string& device, bool speedToo) {
  const OwnedDescriptor other(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(other.Valid()) << device;
  termios settings{};
  ASSERT_EQ(tcgetattr(other.Get(), &settings), 0);
  settings.c_oflag |= OPOST | OCRNL;
  if (speedToo) {
    cfsetispeed(&settings, B300);
    cfsetospeed(&settings, B300);
  }
  ASSERT_EQ(tcsetattr(other.Get(), TCSANOW, &settings), 0);
}

// Changed right after each of the first two lines, a second before the
// next: 300 bit/s with CR sent as LF, then the CR to LF alone again. The
// run is ended by a key once the third line's settings are read: a count
// would let it give the line back as it found it before a late harness
// had read them.
TEST(SharedLine, SettingsChangedBetweenLinesAreSetBackBeforeTheNext) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  const std::string device = calculator.SerialPath(1);
  std::size_t arrived = 0;
  std::vector<termios> atSecondAndThird;  // as those lines arrived
  options.onLine = [&](int port, const vcalc::ReceivedLine&) {
    if (port != 1) return;
    ++arrived;
    if (arrived == 2 || arrived == 3) atSecondAndThird.push_back(calculator.SerialSettings(1));
    if (arrived <= 2) ChangeSettingsAsAnotherOpener(device, arrived == 1);
  };
  options.stopWanted = [&] { return atSecondAndThird.size() == 2; };
  const RunResult result = RunEarlyInSecond(calculator, options);

  EXPECT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  // A loaded machine may see one more second begin before the key is read.
  const std::size_t lines = result.Port(1).received.Lines().size();
  ASSERT_GE(lines, 3u) << Describe(result);
  ExpectTimeLines(result.Port(1), lines);
  ASSERT_EQ(atSecondAndThird.size(), 2u);
  for (const termios& seen : atSecondAndThird) ExpectLineSettings(seen, B9600);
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
  const std::string device = calculator.SerialPath(1);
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
    const OwnedDescriptor other(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    int discipline = N_NULL;
    changed = other.Valid() && ioctl(other.Get(), TIOCSETD, &discipline) == 0;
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
