#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ExpectedUsage.h"
#include "VirtualCalculator.h"

namespace zorvek::e2e {

using namespace std::chrono_literals;
using vcalc::ConsoleSink;
using vcalc::InputSource;
using vcalc::KeyMoment;
using vcalc::KeyPress;
using vcalc::PortRecord;
using vcalc::RunOptions;
using vcalc::RunResult;
using vcalc::SignalSend;
using vcalc::VirtualCalculator;

// The binary built beside the tests, unless ZORVEK_E2E_BINARY names another.
inline std::string ZorvekBinary() {
  const char* chosen = std::getenv("ZORVEK_E2E_BINARY");
  return chosen != nullptr && *chosen != '\0' ? chosen : ZORVEK_BINARY;
}

// Keeps how the run ended, told beside the test's failures (E2eRun.cpp).
void KeepEnding(const RunResult& result);

inline RunOptions ZorvekWith(std::vector<std::string> arguments) {
  RunOptions options;
  options.program = ZorvekBinary();
  options.arguments = std::move(arguments);
  options.timeout = 8s;
  options.onEnded = KeepEnding;
  return options;
}

// Starts a run 100 ms into a second, so that the tool has opened its port
// well before the clock's next change.
inline RunResult RunEarlyInSecond(VirtualCalculator& calculator, const RunOptions& options) {
  vcalc::WaitUntilIntoSecond(100ms);
  return calculator.Run(options);
}

inline std::string Joined(const std::vector<std::string>& lines, const std::string& ending) {
  std::string text;
  for (const std::string& line : lines) text += line + ending;
  return text;
}

inline std::vector<std::string> UsageBlock() {
  return {zorvek::test_support::UsageLines.begin(), zorvek::test_support::UsageLines.end()};
}

inline std::string FatalLine(int number) {
  return "FATAL: Error during program execution [ " + std::to_string(number) + " ]";
}

// Every line ended by its CR, its body the text of the second its first
// byte arrived in, one line per successive second.
void ExpectTimeLines(const PortRecord& port, std::size_t count);

// Whatever arrived is whole lines: each ended by its CR, its body the text
// of the second its first byte arrived in.
void ExpectWholeTimeLines(const PortRecord& port);

// The keyboard terminal and both serial lines as the run found them; a
// terminal that went away cannot be read back and is passed over.
void ExpectLeftAsFound(const RunResult& result);

// Raw 8N1 at `termiosSpeed`, no flow control, no hang-up on close.
void ExpectLineSettings(const termios& settings, speed_t termiosSpeed);

// The kernel's word on this machine's clock, read as the tool reads it.
bool MachineClockSynchronized();

// How the tool's warning of an unsynchronized clock begins.
inline constexpr std::string_view ClockWarningStart =
    "zorvek: warning: this machine's clock is not synchronized";

// Standard error past the clock warning that a run which opened its port
// gives on a machine whose clock is not synchronized.
std::string ErrorsAfterClockWarning(const RunResult& result);

// A numbered error explained on stderr: one line, "zorvek: " and the cause
// (after the clock warning, where the machine gives one).
void ExpectOneDiagnosticLine(const RunResult& result);

std::string Describe(const RunResult& result);

// TZ set in this process for one test, and so in the child's environment.
// Load::Here also loads the zone here, so that the expected texts are read
// in it; a zone that must not be read here (a FIFO) is left to the child.
class ScopedTimeZone {
 public:
  enum class Load { Here, OnlyInTheChild };
  ScopedTimeZone(const std::string& zone, Load load);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Names a table's cases after their `name` field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& test) {
  return test.param.name;
}

}  // namespace zorvek::e2e
