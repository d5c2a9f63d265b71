/*
 * Turns the record of a finished run into test expectations, and sets the time zone those
 * expectations are read in. The line checks compare each received line with the text computed for
 * that line's own arrival time, so no test depends on a fixed hour. The stderr check first drops
 * the clock warning, so it gives the same verdict on machines with and without a synchronized
 * clock.
 */
#include "E2eRun.h"

#include <sys/timex.h>
#include <time.h>

#include <cstdlib>

#include "ExpectedTimeText.h"
#include "TestLockDirectory.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

// Every run of the suite puts its lock files in a directory of the
// suite's own, never in the machine's.
[[maybe_unused]] const std::string& lockDirectory = vcalc::TestLockDirectory();

}  // namespace

void ExpectTimeLines(const PortRecord& port, std::size_t count) {
  const auto& lines = port.received.Lines();
  // A failed ASSERT leaves only this function, not the calling test, so a caller that goes on to
  // index the lines needs its own check.
  ASSERT_EQ(lines.size(), count) << "received: " << VisibleText(port.received.Bytes());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_TRUE(lines[i].Ended()) << VisibleText(lines[i].bytes);
    EXPECT_EQ(lines[i].Text(), vcalc::ExpectedTimeTextAt(lines[i].firstByte));
    // First bytes in seconds 100, 101 and 102 pass; 100 and then 102 fails, as does a second line
    // within 100.
    if (i > 0) {
      EXPECT_EQ(lines[i].firstByte.tv_sec, lines[i - 1].firstByte.tv_sec + 1);
    }
  }
}

// Passes when nothing arrived at all; a test that needs output must check for it separately.
void ExpectWholeTimeLines(const PortRecord& port) {
  for (const vcalc::ReceivedLine& line : port.received.Lines()) {
    EXPECT_TRUE(line.Ended()) << "a partial line: " << VisibleText(line.bytes);
    EXPECT_EQ(line.Text(), vcalc::ExpectedTimeTextAt(line.firstByte));
  }
}

void ExpectLeftAsFound(const RunResult& result) {
  if (!result.keyboardClosed) {
    EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, result.keyboardBefore)) << "keyboard settings changed";
  }
  for (int port = 1; port <= 2; ++port) {
    const PortRecord& record = result.Port(port);
    if (record.farEndClosed) continue;  // the harness's own close counts there
    EXPECT_FALSE(record.heldOpen) << "COM" << port << " still held open";
    EXPECT_TRUE(vcalc::SameSettings(record.after, record.before)) << "COM" << port << " settings changed";
  }
}

void ExpectLineSettings(const termios& settings, speed_t termiosSpeed) {
  EXPECT_EQ(cfgetospeed(&settings), termiosSpeed);
  // Set as well, not left to follow the output speed (B0).
  EXPECT_EQ(cfgetispeed(&settings), termiosSpeed);
  // CSIZE masks a field of several bits, so the whole field is compared: a mere nonzero test would
  // let CS6 or CS7 through.
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
  EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ISTRIP | INLCR | IGNCR | ICRNL | PARMRK), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
}

bool MachineClockSynchronized() {
  timex reading{};  // modes 0: a reading only
  const int state = adjtimex(&reading);
  // A failed call counts as not synchronized.
  return state != -1 && state != TIME_ERROR && (reading.status & STA_UNSYNC) == 0;
}

std::string ErrorsAfterClockWarning(const RunResult& result) {
  if (!result.errors.starts_with(ClockWarningStart)) return result.errors;
  const std::size_t end = result.errors.find('\n');
  // A warning with no newline after it leaves nothing to return.
  return end == std::string::npos ? std::string() : result.errors.substr(end + 1);
}

void ExpectOneDiagnosticLine(const RunResult& result) {
  const std::string errors = ErrorsAfterClockWarning(result);
  // The first newline must also be the last character, which rules out a second line. Empty text
  // already fails at the prefix, before size() - 1 could wrap.
  EXPECT_TRUE(errors.starts_with("zorvek: ") && errors.ends_with("\n") &&
              errors.find('\n') == errors.size() - 1)
      << "stderr: \"" << VisibleText(errors) << "\"";
}

std::string Describe(const RunResult& result) {
  return result.status.Describe() + "; console: \"" + VisibleText(result.console) + "\"; stderr: \"" +
         VisibleText(result.errors) + "\"; COM1: \"" + VisibleText(result.Port(1).received.Bytes()) +
         "\"; COM2: \"" + VisibleText(result.Port(2).received.Bytes()) + "\"";
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone, Load load) {
  // The zone loaded so far stays loaded here until this one is.
  tzset();
  // Copied before setenv, which may invalidate the pointer from getenv. An unset TZ leaves saved_
  // empty, distinct from a TZ set to "".
  if (const char* old = std::getenv("TZ")) saved_ = old;
  setenv("TZ", zone.c_str(), 1);
  if (load == Load::Here) tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (saved_) {
    setenv("TZ", saved_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Comes after the environment is restored, so that the old zone is the one loaded.
  tzset();
}

}  // namespace zorvek::e2e
