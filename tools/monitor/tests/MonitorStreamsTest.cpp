// zorvek-monitor's standard output and standard error read apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "VirtualCalculator.h"

namespace {

using namespace std::chrono_literals;
using zorvek::vcalc::RunOptions;
using zorvek::vcalc::RunResult;

// The idle pipe never reaches end-of-file, so the monitor has to finish without its input ending;
// the timeout is set to ten seconds.
RunResult RunMonitor(std::vector<std::string> arguments) {
  RunOptions options;
  options.program = ZORVEK_MONITOR;
  options.arguments = std::move(arguments);
  options.input = zorvek::vcalc::InputSource::IdlePipe;
  options.timeout = 10s;
  zorvek::vcalc::VirtualCalculator calculator;
  return calculator.Run(options);
}

TEST(MonitorStreams, ZorveksOptionsBeforeTheSeparatorGetTheCorrectedCommand) {
  const RunResult result = RunMonitor({"--zorvek", "/opt/zorvek", "/N3", "/?"});
  EXPECT_TRUE(result.status.ExitedWith(2)) << result.status.Describe();
  EXPECT_EQ(result.console, "");
  // Compares the first line with its newline. With no newline, npos + 1 wraps to 0 and the empty
  // text fails the comparison.
  EXPECT_EQ(result.errors.substr(0, result.errors.find('\n') + 1),
            "zorvek-monitor: zorvek's options go after --: zorvek-monitor --zorvek /opt/zorvek -- /N3 '/?'\n");
  EXPECT_NE(result.errors.find("\nusage: zorvek-monitor"), std::string::npos) << result.errors;
}

TEST(MonitorStreams, OneLineIsCountedAsOneAndTheClockStateFollowsTheSummary) {
  const RunResult result = RunMonitor({"--", "/N1"});
  EXPECT_TRUE(result.status.ExitedWith(0)) << result.status.Describe() << result.errors;
  EXPECT_EQ(result.errors, "");
  const std::string& out = result.console;
  // The newline right after "line" is part of the search, so "1 lines" would not match.
  const std::size_t summary = out.find("COM1  summary: 1 line\n");
  ASSERT_NE(summary, std::string::npos) << out;
  // Whichever state this machine's clock is in, the line says it.
  const std::size_t synced = out.find("\nclock synced, est. error ");
  const std::size_t unsynced = out.find("\nclock NOT synchronized\n");
  // Exactly one of the two may be found: both present or both absent makes the sides equal.
  ASSERT_NE(synced == std::string::npos, unsynced == std::string::npos) << out;
  // npos is the largest size_t, so min picks the position of the message that was found.
  EXPECT_GT(std::min(synced, unsynced), summary) << out;
  EXPECT_LT(std::min(synced, unsynced), out.find("zorvek: exit status 0")) << out;
}

}  // namespace
