#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include "E2eRun.h"
#include "base/VisibleText.h"

namespace zorvek::e2e {
namespace {

long MillisecondsBetween(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000 + (to.tv_nsec - from.tv_nsec) / 1'000'000;
}

void ExpectFatalLine(const RunResult& result, int number) {
  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(VisibleText(result.console), VisibleText(FatalLine(number) + "\r\n"));
}

TEST(FarEnd, ClosingMidRunIs57AfterTheWholeLinesBefore) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.farEnds[0].closesAfterLines = 1;
  const RunResult result = RunEarlyInSecond(calculator, options);

  ExpectFatalLine(result, 57);
  ASSERT_TRUE(result.Port(1).farEndClosed);
  ExpectTimeLines(result.Port(1), 1);
  ExpectLeftAsFound(result);
  // The next write, at the change after the first line, is the one that
  // fails: the run ends within that second, not at a later one.
  const auto& lines = result.Port(1).received.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(result.exited.tv_sec, lines[0].firstByte.tv_sec + 1);
}

TEST(FarEnd, NotReadingIs24WithinTheWritesBoundAndNothingPartial) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.farEnds[0].bufferFull = true;
  const RunResult result = RunEarlyInSecond(calculator, options);

  ExpectFatalLine(result, 24);
  // Whatever got in before the stall would show up here once read.
  EXPECT_EQ(VisibleText(result.Port(1).received.Bytes()), "");
  ExpectLeftAsFound(result);
  // The first write comes at the change after the open, then 2 s without room.
  ASSERT_TRUE(result.Port(1).openedAt.has_value());
  const timespec firstWrite{result.Port(1).openedAt->tv_sec + 1, 0};
  const long stalledMs = MillisecondsBetween(firstWrite, result.exited);
  EXPECT_GE(stalledMs, 1950) << "gave up before the write's bound";
  EXPECT_LT(stalledMs, 3000) << "held on past the write's bound";
}

// A stop that comes while the device takes nothing (its buffer full, or
// the far end's flow stopped by another opener) ends the run at once as a
// stop, not at the write's bound with its error: status 0, nothing said,
// the port given back.
TEST(FarEnd, StopSignalDuringAStalledWriteEndsTheRunAtOnce) {
  for (const bool flowStopped : {false, true}) {
    SCOPED_TRACE(flowStopped ? "flow stopped" : "buffer full");
    VirtualCalculator calculator;
    RunOptions options = ZorvekWith({"/N-1"});
    options.farEnds[0].bufferFull = !flowStopped;
    const int line = calculator.SerialSlave(1);
    if (flowStopped) {
      ASSERT_EQ(tcflow(line, TCOOFF), 0);
    }
    // The first write is due under a second after the open.
    options.signals = {SignalSend{SIGTERM, KeyMoment::PortOpen, 0, 1500ms}};
    const RunResult result = RunEarlyInSecond(calculator, options);
    if (flowStopped) tcflow(line, TCOON);

    ASSERT_EQ(result.signalsSent.size(), 1u);
    EXPECT_TRUE(result.signalsSent[0].childRunning);
    ASSERT_TRUE(result.Port(1).openedAt.has_value());
    const timespec firstWrite{result.Port(1).openedAt->tv_sec + 1, 0};
    ASSERT_GT(MillisecondsBetween(firstWrite, result.signalsSent[0].at), 100) << "the signal came before the write";
    EXPECT_TRUE(result.status.ExitedWith(0)) << Describe(result);
    EXPECT_EQ(result.console, "");
    EXPECT_LT(MillisecondsBetween(result.signalsSent[0].at, result.exited), 500) << "held on after the stop";
    EXPECT_EQ(VisibleText(result.Port(1).received.Bytes()), "");
    ExpectLeftAsFound(result);
  }
}

// A second run started on the port while the first is sending. The first
// runs on until a line has come after the second ended, and is then ended
// by a key: a count could end it first on a loaded machine, freeing the port.
TEST(FarEnd, SecondRunOnABusyPortIs55AndTheFirstGoesOn) {
  VirtualCalculator calculator;
  VirtualCalculator other;
  std::optional<RunResult> intruder;
  std::atomic<bool> intruderEnded{false};
  std::size_t linesAfterIt = 0;
  std::thread intruding;
  RunOptions options = ZorvekWith({"/N-1"});
  const std::string port = calculator.SerialPath(1);
  // Beside the first run's recording, so that its lines are still timed.
  options.onLine = [&](int, const vcalc::ReceivedLine&) {
    if (intruderEnded) ++linesAfterIt;
    if (intruding.joinable()) return;
    intruding = std::thread([&other, &intruder, &intruderEnded, port] {
      RunOptions second = ZorvekWith({"/N1"});
      second.devices[0] = port;
      intruder = other.Run(second);
      intruderEnded = true;
    });
  };
  options.stopWanted = [&] { return linesAfterIt > 0; };
  options.timeout = 20s;
  const RunResult result = RunEarlyInSecond(calculator, options);
  if (intruding.joinable()) intruding.join();

  ASSERT_TRUE(intruder.has_value());
  ExpectFatalLine(*intruder, 55);
  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  const std::size_t lines = result.Port(1).received.Lines().size();
  ASSERT_GE(lines, 2u) << Describe(result);
  ExpectTimeLines(result.Port(1), lines);
  ASSERT_TRUE(result.Port(1).whileOpen.has_value());
  // The last settings seen while open are still the first run's own.
  ExpectLineSettings(*result.Port(1).whileOpen, B9600);
  EXPECT_EQ(result.console, "");
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
